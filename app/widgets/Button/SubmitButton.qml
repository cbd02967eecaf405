import QtQuick
import Tarvio

// The full-width submit button of a form.
AsyncButton {
    property string label
    width: parent ? parent.width : implicitWidth
    height: Math.max(50, implicitHeight)
    text: label
    font.pixelSize: 17
    font.weight: 700
    font.letterSpacing: 1.1
}
