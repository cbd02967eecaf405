import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// Asks before the whole search history goes; the result is true when confirmed.
AppDialog {
    id: dialog
    width: Math.min(parent ? parent.width - 48 : 320, 360)

    header: Label {
        topPadding: 20
        horizontalAlignment: Text.AlignHCenter
        text: qsTr("删除全部搜索历史?")
        font.pixelSize: 22
        color: Theme.text
        wrapMode: Text.Wrap
    }
    footer: RowLayout {
        spacing: 0
        Item { Layout.fillWidth: true }
        Button {
            flat: true
            text: qsTr("取消")
            font.pixelSize: Theme.headingSize
            Material.foreground: Theme.grey
            onClicked: dialog.finish(false)
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: 24
            color: Theme.divider
        }
        Button {
            objectName: "confirmButton"
            flat: true
            text: qsTr("确定")
            font.pixelSize: Theme.headingSize
            Material.foreground: Theme.pinkAccent
            onClicked: dialog.finish(true)
        }
        Item { Layout.fillWidth: true }
    }
}
