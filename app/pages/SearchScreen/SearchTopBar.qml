import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tarvio

// The top bar of a search page: the menu button or the back arrow, then the search field,
// which opens the search-input page when pressed.
ToolBar {
    id: bar
    required property ResultListController controller
    // The home page has a menu button while its mode sets a leading action.
    property bool showMenu: false
    property bool showBack: true
    property bool menuBadge: false
    signal menuPressed
    signal backPressed

    function takeFocus() { field.forceActiveFocus() }

    Material.background: Theme.surface
    Material.elevation: 0
    implicitHeight: 55

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 20
        spacing: 8

        ToolButton {
            objectName: "menuButton"
            visible: bar.showMenu
            icon.source: Theme.icons + "menu.svg"
            icon.color: Theme.text
            Accessible.name: qsTr("打开菜单")
            onClicked: bar.menuPressed()
            Rectangle {
                visible: bar.menuBadge
                width: 8
                height: 8
                radius: 4
                color: Theme.highlight
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
            }
        }
        ToolButton {
            objectName: "backButton"
            visible: bar.showBack
            icon.source: Theme.icons + "arrow_back.svg"
            icon.color: Theme.text
            Accessible.name: qsTr("返回")
            onClicked: bar.backPressed()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            radius: 15
            color: Theme.surface
            border.color: Theme.divider
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 15
                spacing: 6
                IconImage {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    source: Theme.icons + "search.svg"
                    sourceSize.width: 20
                    sourceSize.height: 20
                    color: Theme.grey
                }
                TextField {
                    id: field
                    objectName: "searchField"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    readOnly: true
                    text: bar.controller.query
                    placeholderText: qsTr("搜索")
                    color: Theme.text
                    background: null
                    topPadding: 0
                    bottomPadding: 0
                    verticalAlignment: TextInput.AlignVCenter
                    Accessible.name: qsTr("搜索")
                    // On release, a whole click: a page opened on the press leaves the field's
                    // press unfinished, and the toolkit never frees what it kept of it.
                    onReleased: bar.controller.openSearchInput()
                    Keys.onReturnPressed: bar.controller.openSearchInput()
                    Keys.onEnterPressed: bar.controller.openSearchInput()
                }
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.divider
    }
}
