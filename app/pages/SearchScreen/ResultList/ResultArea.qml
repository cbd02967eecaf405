import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// The result list of a search page with its end row, or the empty state that fits.
Item {
    id: area
    required property ResultListController controller

    function scrollToTop() {
        list.cancelFlick()
        toTop.from = list.contentY
        toTop.to = list.originY - list.topMargin
        toTop.restart()
    }

    ListView {
        id: list
        objectName: "resultList"
        anchors.fill: parent
        visible: count > 0
        clip: true
        spacing: 10
        topMargin: 10
        bottomMargin: 10
        model: area.controller.results
        boundsBehavior: Flickable.StopAtBounds

        // The delegate and the end row read ids from outside themselves: a bound scope here
        // keeps Qt 6.4 from making the end row at all, and its linter sees no scope without one.
        // qmllint disable unqualified
        delegate: FileCard {
            required property int index
            required property var model
            runs: model.runs
            iconName: model.iconName
            ctime: model.ctime
            sizeText: model.sizeText
            x: Theme.pageMargin
            width: ListView.view.width - 2 * Theme.pageMargin
            onClicked: area.controller.onCardClick(index)
        }

        footer: Item {
            width: list.width
            height: area.controller.isLoadingMore || !area.controller.isSearching ? Theme.entryHeight : 0
            BusyIndicator {
                anchors.centerIn: parent
                width: 30
                height: 30
                visible: area.controller.isLoadingMore
                running: visible
            }
            Label {
                anchors.centerIn: parent
                visible: !area.controller.isLoadingMore && !area.controller.isSearching
                text: qsTr("再怎么找也没有啦")
                color: Theme.grey
            }
        }
        // qmllint enable unqualified

        onContentYChanged: area.controller.onScrolled(contentY - originY,
                                                      Math.max(0, contentHeight - height),
                                                      Window.height)

        NumberAnimation {
            id: toTop
            target: list
            property: "contentY"
            duration: 200
            easing.type: Easing.InOutQuad
            // The origin moves while rows of other heights are built on the way up: the view
            // places its first row itself at the end.
            onFinished: list.positionViewAtBeginning()
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 2 * Theme.pageMargin
        visible: list.count === 0
        spacing: 8
        Label {
            objectName: "emptyText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.textSecondary
            text: area.controller.emptyState === ResultListController.Loading ? qsTr("正在获取更多...")
                : area.controller.emptyState === ResultListController.RecommendOff ? qsTr("已关闭自动推荐")
                : area.controller.emptyState === ResultListController.SearchFailed ? qsTr("搜索失败,请稍后再试")
                : area.controller.emptyState === ResultListController.LoadFailed ? qsTr("加载失败,请稍后再试")
                : qsTr("没有找到相关文件")
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            visible: area.controller.emptyState === ResultListController.RecommendOff
            flat: true
            text: qsTr("前往设置")
            onClicked: area.controller.openSettings()
        }
    }
}
