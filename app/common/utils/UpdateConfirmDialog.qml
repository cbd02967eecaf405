import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// Asked before the installer is downloaded over a connection that may cost money.
AppDialog {
    id: dialog
    width: Math.min(parent ? parent.width - 2 * Theme.cardMargin : 320, 360)

    header: Label {
        padding: 20
        text: qsTr("发现新版本")
        font.pixelSize: 20
    }

    Label {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("是否升级到最新版本?")
    }

    footer: RowLayout {
        Item { Layout.fillWidth: true }
        Button {
            flat: true
            text: qsTr("取消")
            onClicked: dialog.finish(false)
        }
        Button {
            flat: true
            text: qsTr("确定")
            onClicked: dialog.finish(true)
        }
        Item { Layout.fillWidth: true }
    }
}
