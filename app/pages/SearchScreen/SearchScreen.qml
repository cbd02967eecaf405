import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// The home page of a signed-in user: the search field, the list of the current mode, the
// filters, the hot-list spans, the drawer and the bottom bar.
Page {
    id: page
    required property SearchScreenController controller
    readonly property int mode: controller.data.mode

    Component.onCompleted: controller.setPageShown(true)
    StackView.onActivated: topBar.takeFocus()
    Component.onDestruction: controller.setPageShown(false)

    Connections {
        target: page.controller
        function onDrawerRequested(open) {
            if (open)
                drawer.open()
            else
                drawer.close()
        }
        function onLeaveRequested() {
            page.Window.window.close()
        }
        function onScrollToTopRequested() {
            resultArea.scrollToTop()
        }
        function onSearchInputClosed() {
            page.forceActiveFocus()
        }
    }

    // A page opened from the drawer (settings, the user header) must not find it still open.
    Connections {
        target: Router
        function onCurrentRouteChanged() { drawer.close() }
    }

    Drawer {
        id: drawer
        objectName: "searchDrawer"
        width: Math.min(300, page.width * 0.8)
        edge: page.mirrored ? Qt.RightEdge : Qt.LeftEdge
        height: page.Window.height
        onOpened: page.controller.drawerOpen = true
        onClosed: page.controller.drawerOpen = false
        ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth
            SearchDrawer {
                width: parent.width
                height: Math.max(implicitHeight, drawer.height)
                controller: page.controller
            }
        }
    }

    header: SearchTopBar {
        id: topBar
        controller: page.controller
        showMenu: page.controller.data.hasLeadingAction
        showBack: !page.controller.data.hasLeadingAction
        menuBadge: UpdateManager.newVersionAvailable
        onMenuPressed: page.controller.data.runLeadingAction()
        onBackPressed: page.controller.data.runBackAction()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        HotDaysBar {
            Layout.fillWidth: true
            visible: page.mode === Constants.SearchMode.Hot
            controller: page.controller
        }
        FilterPanel {
            Layout.fillWidth: true
            visible: page.mode === Constants.SearchMode.Common && page.controller.query !== ""
            controller: page.controller
        }
        ResultArea {
            id: resultArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: page.controller
        }
    }

    BackToTopButton {
        objectName: "backToTop"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.pageMargin
        visible: page.controller.arrowVisible
        onClicked: page.controller.onBackToTop()
    }

    footer: CommonNavigationBar {
        visible: page.controller.data.showCommon
        selectedPosition: 0
    }
}
