pragma Singleton
import QtQuick

// Colours, sizes and font families shared by the pages.
QtObject {

    readonly property string iconFont: "FontAwesome"
    readonly property string titleFont: "Montserrat-Bold"

    readonly property color accent: "#1E88E5"
    readonly property color accentDark: "#0D47A1"
    readonly property color accentLight: "#81D4FA"
    readonly property color accentTranslucent: "#3381D4FA"
    readonly property color danger: "#E53935"
    readonly property color folder: "#FFCA28"
    readonly property color text: "#212121"
    readonly property color textStrong: "#424242"
    readonly property color textSecondary: "#757575"
    readonly property color divider: "#E0E0E0"
    readonly property color chipBar: "#F5F5F5"
    readonly property color chipIdle: "#EEEEEE"
    readonly property color badgeIdle: "#9E9E9E"
    readonly property color pressed: "#14000000"
    readonly property color surface: "white"

    // FontAwesome 4.7 glyphs of the controls.
    readonly property string glyphBack: "\uf060"
    readonly property string glyphUp: "\uf062"
    readonly property string glyphClose: "\uf00d"
    readonly property string glyphNewFolder: "\uf067"
    readonly property string glyphSort: "\uf0dc"
    readonly property string glyphFolder: "\uf07b"
    readonly property string glyphFolderOpen: "\uf07c"
    readonly property string glyphDocument: "\uf15b"
    readonly property string glyphAdd: "\uf055"
    readonly property string glyphLink: "\uf0c1"
    readonly property string glyphPlay: "\uf04b"
    readonly property string glyphPause: "\uf04c"
    readonly property string glyphChevronLeft: "\uf053"
    readonly property string glyphChevronRight: "\uf054"

    readonly property int textTitle: 22
    readonly property int textBody: 16
    readonly property int textSmall: 12
    readonly property int rowHeight: 80
    readonly property int chipRadius: 20
    readonly property int badgeRadius: 12

    // Search and detail pages
    readonly property color pinkAccent: "#FF80AB"
    readonly property color highlight: "#F44336"
    readonly property color grey: "#9E9E9E"
    readonly property color grey100: "#F5F5F5"
    readonly property color grey200: "#EEEEEE"
    readonly property color resultCardTop: "#FFFFFF"
    readonly property color resultCardBottom: "#F3F1F8"
    readonly property int resultCardRadius: 10
    readonly property int pageMargin: 16
    readonly property int entryHeight: 50
    readonly property int headingSize: 18
    readonly property int labelSize: 14
    readonly property int captionSize: 12
    readonly property color lightBlue300: "#4FC3F7"
    readonly property color orange: "#FF9800"
    readonly property color lightGreen: "#8BC34A"
    readonly property color green: "#4CAF50"
    readonly property color fileArea: "#269E9E9E"
    readonly property color actionButton: "#B3F5F5F5"
    readonly property string glyphHeart: "\uf004"
    readonly property string glyphHeartOutline: "\uf08a"
    readonly property string glyphThumbUpOutline: "\uf087"
    readonly property string glyphThumbUp: "\uf164"
    readonly property string glyphThumbDown: "\uf165"
    readonly property string glyphCopy: "\uf0c5"
    readonly property string glyphDownload: "\uf019"
    readonly property string glyphTransfers: "\uf0ec"
    readonly property string glyphStar: "\uf005"
    readonly property string glyphPlus: "\uf067"

    // Resources, cards and settings rows
    readonly property string assets: "qrc:/qt/qml/Tarvio/assets/"
    readonly property string icons: assets + "images/icons/"
    readonly property string logo: assets + "images/tarvio/logo.png"

    readonly property color pageBackground: "#F5F5F5"
    readonly property color cardBackground: "white"
    readonly property color greyCard: "#EEEEEE"
    readonly property color separator: "#E0E0E0"
    readonly property color shadow: "#22000000"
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

    // Administration pages
    readonly property color adminDanger: "#E53935"
    readonly property color adminAccent: "#1E88E5"
    readonly property color adminLabel: "#757575"
    readonly property color adminCard: "white"
    readonly property color adminCardBorder: "#1F000000"
    readonly property int adminMargin: 16
    readonly property int adminGap: 16
    readonly property int adminFieldWidth: 320
    readonly property int adminCardsWidth: 640
    readonly property int adminButtonHeight: 44
    readonly property int adminCardRadius: 8
    readonly property int adminCardElevation: 2
    readonly property int adminTotalSize: 24
    readonly property int adminCardTitleSize: 20
    readonly property int adminBodySize: 16
    readonly property int adminBackSize: 22
    readonly property int adminPullDistance: 60
}
