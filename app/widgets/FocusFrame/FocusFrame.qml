import QtQuick
import Tarvio

// The mark around the control that the keyboard brought the focus to; it rides on the
// control itself, so it follows every scroll and move.
Rectangle {
    property Item target
    objectName: "focusFrame"
    parent: target
    visible: target !== null
    x: -2
    y: -2
    z: 1000
    width: target ? target.width + 4 : 0
    height: target ? target.height + 4 : 0
    radius: 4
    color: "transparent"
    border.width: 2
    border.color: Theme.accent
}
