import QtQuick
import QtQuick.Controls
import Tarvio

// A chip with one text: a tap is `tapped`; a long press shows (or hides) a delete mark whose tap
// is `deleteRequested`. The mark takes no space while hidden.
Item {
    id: chip
    property string text
    property bool deleteMode: false
    signal tapped
    signal deleteRequested
    signal longPressed

    implicitWidth: body.implicitWidth
    implicitHeight: body.implicitHeight

    AbstractButton {
        id: body
        anchors.fill: parent
        text: chip.text
        leftPadding: 3 + 8
        rightPadding: 3 + 8
        topPadding: 6
        bottomPadding: 6
        onClicked: chip.tapped()
        onPressAndHold: {
            chip.deleteMode = !chip.deleteMode
            chip.longPressed()
        }
        onCanceled: chip.deleteMode = false

        background: Rectangle {
            radius: height / 2
            color: body.down ? Theme.grey200 : Theme.grey100
            border.width: 1
            border.color: "transparent"
        }
        contentItem: Label {
            text: body.text
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.labelSize
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    ToolButton {
        objectName: "chipDelete"
        visible: chip.deleteMode
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 5 - height / 2
        anchors.rightMargin: -width / 2
        width: 22
        height: 22
        padding: 0
        icon.source: Theme.icons + "cancel.svg"
        icon.width: 16
        icon.height: 16
        icon.color: Theme.grey
        Accessible.name: qsTr("删除")
        onClicked: {
            chip.deleteMode = false
            chip.deleteRequested()
        }
    }
}
