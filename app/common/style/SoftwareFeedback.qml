import QtQuick

// A control's press, hover and keyboard focus for the software renderer, in place of Material's
// ripple, which that renderer draws from the window's origin and outside every clip once shown:
// a tint over the item it fills, deepened while pressed as the press wave does.
Rectangle {
    property bool active: false
    property bool pressed: false

    visible: active

    Rectangle {
        anchors.fill: parent
        visible: parent.pressed
        radius: parent.radius
        color: parent.color
    }
}
