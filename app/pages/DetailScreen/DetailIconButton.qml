import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// A flat button of the detail page: a glyph and a label on a light rounded background.
AbstractButton {
    id: button
    property string glyph
    property string label
    property color tint: Theme.text

    text: label
    Accessible.name: label
    leftPadding: 14
    rightPadding: 14

    background: Rectangle {
        radius: 10
        color: button.down ? Theme.grey200 : Theme.actionButton
    }
    contentItem: RowLayout {
        spacing: 6
        Label {
            text: button.glyph
            font.family: Theme.iconFont
            font.pixelSize: 18
            color: button.tint
        }
        Label {
            text: button.label
            font.pixelSize: 14
            color: button.tint
        }
    }
}
