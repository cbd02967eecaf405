import QtQuick
import QtQuick.Controls
import Tarvio

// Says that the code read is no login key.
AppDialog {
    id: dialog
    title: qsTr("提示")

    Label {
        text: qsTr("无法识别二维码，请重试")
        font.pixelSize: 18
        wrapMode: Text.Wrap
    }

    footer: DialogButtonBox {
        Button {
            objectName: "refusalOk"
            text: qsTr("确定")
            flat: true
            onClicked: dialog.finish(true)
        }
    }
}
