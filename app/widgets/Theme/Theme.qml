pragma Singleton
import QtQuick

// Colours, sizes and the resource prefix shared by every page.
QtObject {
    // Administration pages
    readonly property color adminDanger: "#E53935"
    readonly property color adminAccent: "#1E88E5"
    readonly property color adminLabel: "#757575"
    readonly property color adminCard: "white"
    readonly property color adminCardBorder: "#1F000000"
    readonly property int adminMargin: 16
    readonly property int adminGap: 16
    readonly property int adminFieldWidth: 320
    readonly property int adminButtonHeight: 44
    readonly property int adminCardRadius: 8
    readonly property int adminCardElevation: 2
    readonly property int adminTotalSize: 24
    readonly property int adminCardTitleSize: 20
    readonly property int adminBodySize: 16
    readonly property int adminBackSize: 22
    readonly property int adminPullDistance: 60
}
