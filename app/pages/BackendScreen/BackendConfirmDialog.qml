import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// Asks before an action that cannot be undone; answers true only for "确定".
AppDialog {
    id: dialog
    property string message

    width: Math.min(parent ? parent.width - 2 * Theme.adminMargin : 360, 360)
    standardButtons: Dialog.NoButton

    contentItem: Label {
        text: dialog.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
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
            Material.foreground: Theme.adminDanger
            onClicked: dialog.finish(true)
        }
    }
}
