import QtQuick
import Tarvio

// The mark around the control that the keyboard brought the focus to; it rides on the
// control itself, so it follows every scroll and move, and lies inside its edges, where no
// clipping list or strip around the control can cut it.
Rectangle {
    property Item target
    objectName: "focusFrame"
    parent: target
    visible: target !== null
    z: 1000
    width: target ? target.width : 0
    height: target ? target.height : 0
    radius: 4
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
