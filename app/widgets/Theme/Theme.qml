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
    readonly property int rowHeight: 56
    readonly property int titleSize: 22
    readonly property int bodySize: 16

    // Search pages
    readonly property color accent: "#FF80AB"
    readonly property color highlight: "#F44336"
    readonly property color grey: "#9E9E9E"
    readonly property color grey100: "#F5F5F5"
    readonly property color grey200: "#EEEEEE"
    readonly property color pressed: "#14000000"
    readonly property color resultCardTop: "#FFFFFF"
    readonly property color resultCardBottom: "#F3F1F8"
    readonly property int resultCardRadius: 10
    readonly property int pageMargin: 16
    readonly property int entryHeight: 50
    readonly property int headingSize: 18
    readonly property int labelSize: 14
    readonly property int captionSize: 12
}
