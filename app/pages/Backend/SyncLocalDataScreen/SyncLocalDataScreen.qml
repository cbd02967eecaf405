import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// Picks a server of the administrators' list, shows its latest data time and sends it the
// newer local records. Labels are shown as written in every locale.
Page {
    id: page
    required property SyncLocalDataController controller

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
            Label {
                Layout.fillWidth: true
                text: qsTr("同步数据")
                font.pixelSize: Theme.adminCardTitleSize
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.adminMargin, Theme.adminFieldWidth * 1.5)
        spacing: Theme.adminGap

        ComboBox {
            Layout.fillWidth: true
            model: page.controller.servers
            textRole: "url"
            valueRole: "url"
            currentIndex: page.controller.servers.indexOfUrl(page.controller.selectedURL)
            Accessible.name: "目标服务器"
            onActivated: index => page.controller.choose(page.controller.servers.urlAt(index))
        }
        Label {
            Layout.fillWidth: true
            text: "目标服务器最新数据日期：" + page.controller.targetTimeText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "本地数据库领先于目标服务器的数据条数：" + page.controller.aheadCount
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "已同步数据条数：" + page.controller.syncedCount
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            visible: !page.controller.hasResourceStore
            text: "未配置本地资源数据库 (TARVIO_RESOURCE_DB)，无法统计和同步本地数据。"
            color: Theme.adminDanger
            wrapMode: Text.Wrap
        }
        ProgressBar {
            Layout.fillWidth: true
            visible: page.controller.aheadCount > 0
            value: page.controller.aheadCount > 0
                   ? page.controller.syncedCount / page.controller.aheadCount : 0
        }
        Button {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("开始同步")
            enabled: !page.controller.syncing
            onClicked: page.controller.startSyncNow()
        }
    }
}
