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

    // Accounts and administration pages
    component AccountsTheme: QtObject {
        readonly property string images: "qrc:/qt/qml/Tarvio/assets/images/"
        readonly property color mutedText: "grey"
        readonly property color faintBorder: "#1F000000"
        readonly property color dark: "black"
        readonly property color textOnDark: "white"
        readonly property color accent: "#FF9800"
        readonly property color accentBlue: "#1E88E5"
        readonly property color inactive: "#BDBDBD"
        readonly property color danger: "#E53935"
        readonly property color placeholder: "#E0E0E0"
        readonly property color scanLine: "#4CAF50"
        readonly property color translucentGrey: "#66808080"
        readonly property int radius: 8
        readonly property int pageMargin: 30
        readonly property int headlineSize: 24
        readonly property int hintSize: 15
        readonly property int fieldHeight: 48
        readonly property int codeCellSize: 44
    }
    readonly property AccountsTheme accounts: AccountsTheme {}
}
