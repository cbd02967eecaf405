import QtQuick
import QtQuick.Controls

// A raised button of a given size and colours, label centred.
Button {
    id: control
    property string label
    property var tapAction: null
    property color backgroundColor: "#2D2D2F"
    property color textColor: "white"

    implicitWidth: 130
    implicitHeight: 44
    onClicked: if (control.tapAction) control.tapAction.call(control)

    background: Rectangle {
        radius: 8
        color: control.backgroundColor
        opacity: control.down ? 0.85 : 1
    }
    contentItem: Label {
        text: control.label
        color: control.textColor
        font.pixelSize: 18
        font.family: "Avenir"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
