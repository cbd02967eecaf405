import QtQuick
import QtQuick.Controls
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
}
