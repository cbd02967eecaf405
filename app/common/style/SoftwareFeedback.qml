import QtQuick
import QtQuick.Templates as T

// A control's press, hover and keyboard focus for the software renderer, in place of Material's
// ripple, which that renderer draws from the window's origin and outside every clip once shown:
// a tint over the item it fills, deepened while pressed as the press wave does.
Rectangle {
    required property T.AbstractButton control

    visible: control.enabled && (control.down || control.visualFocus || control.hovered)

    Rectangle {
        anchors.fill: parent
        visible: parent.control.down
        radius: parent.radius
        color: parent.color
    }
}
