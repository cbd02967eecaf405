import QtQuick
import QtQuick.Controls
import Tarvio

// The results of one keyword: the search field with the keyword, the list and the
// back-to-top button; the same at every width.
Page {
    id: page
    required property CopySearchScreenController controller

    Connections {
        target: page.controller
        function onScrollToTopRequested() {
            resultArea.scrollToTop()
        }
        function onSearchInputClosed() {
            page.forceActiveFocus()
        }
    }

    header: SearchTopBar {
        controller: page.controller
        onBackPressed: Router.back()
    }

    ResultArea {
        id: resultArea
        anchors.fill: parent
        controller: page.controller
    }

    BackToTopButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.pageMargin
        visible: page.controller.arrowVisible
        onClicked: page.controller.onBackToTop()
    }
}
