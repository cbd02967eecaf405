import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tarvio

// The side drawer of the home page: the user header, the list modes, the community link and
// the settings.
ColumnLayout {
    id: drawer
    required property SearchScreenController controller

    component Entry: ItemDelegate {
        property string iconName
        Layout.fillWidth: true
        implicitHeight: Theme.entryHeight
        icon.source: Theme.icons + iconName + ".svg"
        icon.color: Theme.textSecondary
        spacing: 16
    }

    spacing: 0
    UserProfile {
        objectName: "userProfile"
        Layout.fillWidth: true
        Layout.margins: 12
        profile: drawer.controller.userProfileData
        tapAction: () => drawer.controller.onProfilePress()
    }
    Entry {
        iconName: "whatshot"
        text: qsTr("热门")
        onClicked: drawer.controller.onHotPress(1)
    }
    Entry {
        iconName: "star"
        text: qsTr("收藏")
        onClicked: drawer.controller.onFavoritePress()
    }
    Entry {
        iconName: "history"
        text: qsTr("历史")
        onClicked: drawer.controller.onHistoryPress()
    }
    Entry {
        iconName: "telegram"
        text: qsTr("加入Telegram群组")
        onClicked: drawer.controller.onJoinTelegramPress()
    }
    Entry {
        iconName: "settings"
        text: qsTr("设置")
        onClicked: drawer.controller.onProfilePress()
    }
    Item {
        Layout.fillHeight: true
    }
    AbstractButton {
        id: updatePanel
        objectName: "updatePanel"
        Layout.fillWidth: true
        Layout.preferredHeight: 90
        visible: UpdateManager.newVersionAvailable
        text: drawer.controller.updateCaption
        Accessible.name: text
        onClicked: drawer.controller.onDownloadUpdateTap()

        background: Rectangle {
            color: Theme.grey100
            Rectangle {
                visible: UpdateManager.downloadProgress > 0
                width: parent.width * Math.min(1, UpdateManager.downloadProgress)
                height: parent.height
                color: Theme.accentTranslucent
            }
            Rectangle {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                width: 8
                height: 8
                radius: 4
                color: Theme.highlight
            }
        }
        contentItem: RowLayout {
            spacing: 12
            IconImage {
                Layout.leftMargin: 16
                source: Theme.icons + "info.svg"
                sourceSize.width: 24
                sourceSize.height: 24
                color: Theme.textSecondary
            }
            Label {
                Layout.fillWidth: true
                text: updatePanel.text
                textFormat: Text.PlainText
                color: Theme.text
                elide: Text.ElideRight
            }
        }
    }
}
