import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// A question about one task, with an optional check box; hands back {accepted, checked}.
AppDialog {
    id: dialog
    property string text
    property string checkLabel

    width: Math.min(parent.width - 48, 360)
    closePolicy: Popup.CloseOnEscape

    ColumnLayout {
        width: parent.width
        Label {
            Layout.fillWidth: true
            text: dialog.text
            wrapMode: Text.Wrap
        }
        CheckBox {
            id: check
            visible: dialog.checkLabel.length > 0
            text: dialog.checkLabel
        }
    }

    footer: DialogButtonBox {
        Button {
            text: qsTr("取消")
            flat: true
            onClicked: dialog.finish({ accepted: false, checked: check.checked })
        }
        Button {
            text: qsTr("确定")
            flat: true
            onClicked: dialog.finish({ accepted: true, checked: check.checked })
        }
    }
}
