import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// One field for a new keyword; "添加" sends it when it is not empty.
Dialog {
    id: dialog
    required property DetailController controller

    function ask() {
        field.text = ""
        open()
        field.forceActiveFocus()
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 40 : 320, 360)
    title: qsTr("新增标签")

    TextField {
        id: field
        objectName: "keywordField"
        width: parent.width
        placeholderText: qsTr("输入新标签")
        onAccepted: dialog.accept()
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
            objectName: "addConfirm"
            flat: true
            text: qsTr("添加")
            onClicked: dialog.accept()
        }
    }
    onAccepted: dialog.controller.addKeyword(field.text)
}
