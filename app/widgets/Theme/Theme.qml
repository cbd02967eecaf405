pragma Singleton
import QtQuick

// Colours, sizes and the resource prefix shared by every page.
QtObject {
    readonly property string assets: "qrc:/qt/qml/Tarvio/assets/"
    readonly property string icons: assets + "images/icons/"
    readonly property string logo: assets + "images/tarvio/logo.png"

    readonly property color pageBackground: "#F5F5F5"
    readonly property color cardBackground: "white"
    readonly property color greyCard: "#EEEEEE"
    readonly property color separator: "#E0E0E0"
    readonly property color shadow: "#22000000"
    readonly property color text: "#212121"
    readonly property color secondaryText: "#757575"
    readonly property color icon: "#616161"
    readonly property color error: "#D32F2F"

    readonly property int cardRadius: 5
    readonly property int cardMargin: 10
    readonly property int settingRowHeight: 56
    readonly property int titleSize: 22
    readonly property int bodySize: 16
}
