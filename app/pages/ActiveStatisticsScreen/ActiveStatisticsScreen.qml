import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// The service's user statistics. Labels are shown as written in every locale.
Page {
    id: page
    required property ActiveStatisticsController controller

    header: ToolBar {
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: "\u2190"
                font.pixelSize: Theme.adminBackSize
                Accessible.name: qsTr("返回")
                onClicked: page.controller.goBack()
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                text: "刷新"
                enabled: !page.controller.loading
                onClicked: page.controller.refresh()
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: page.controller.loading && !page.controller.loaded
        running: visible
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.adminMargin, Theme.adminFieldWidth)
        visible: !page.controller.loading && !page.controller.loaded
        spacing: Theme.adminGap
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: page.controller.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: "重新加载"
            onClicked: page.controller.refresh()
        }
    }

    Flickable {
        id: list
        anchors.fill: parent
        visible: page.controller.loaded
        contentHeight: figures.implicitHeight + 2 * Theme.adminMargin
        boundsBehavior: Flickable.DragOverBounds
        // Pulling the list down past its top fetches again.
        onDragEnded: if (contentY < -Theme.adminPullDistance) page.controller.refresh()

        ColumnLayout {
            id: figures
            // Held to a readable width and centred on a wide window.
            width: Math.min(list.width - 2 * Theme.adminMargin, Theme.adminCardsWidth)
            x: (list.width - width) / 2
            y: Theme.adminMargin
            spacing: Theme.adminGap

            Label {
                text: "总用户数: " + page.controller.userCount
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: Theme.adminTotalSize
            }
            StatisticsCard { Layout.fillWidth: true; title: "今日"; figures: page.controller.today }
            StatisticsCard { Layout.fillWidth: true; title: "昨日"; figures: page.controller.yesterday }
            StatisticsCard { Layout.fillWidth: true; title: "过去7天"; figures: page.controller.last7Days }
            StatisticsCard { Layout.fillWidth: true; title: "本月"; figures: page.controller.thisMonth }
        }
    }
}
