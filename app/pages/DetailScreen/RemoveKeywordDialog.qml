import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// Asks before a keyword leaves the resource.
Dialog {
    id: dialog
    required property DetailController controller
    property string keyword

    function ask(text) {
        keyword = text
        open()
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 40 : 320, 360)
    title: qsTr("确认")

    contentItem: Label {
        text: qsTr("确定移除此关键词?")
        wrapMode: Text.Wrap
    }

    footer: RowLayout {
        spacing: 0
        Item { Layout.fillWidth: true }
        Button {
            flat: true
            text: qsTr("取消")
            onClicked: dialog.reject()
        }
        Button {
            objectName: "removeConfirm"
            flat: true
            text: qsTr("确认")
            onClicked: dialog.accept()
        }
    }
    onAccepted: dialog.controller.confirmRemoveKeyword(keyword)
}
