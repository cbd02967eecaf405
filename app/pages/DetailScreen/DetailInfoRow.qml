import QtQuick
import QtQuick.Controls
import Tarvio

// A line of the detail page: a text on the left (after an optional red glyph), one on the right.
// The right text keeps at most half the width; the left one takes what is left.
Item {
    id: row
    property string leftGlyph
    property string leftText
    property string rightText
    property int textSize: 16

    implicitHeight: Math.max(left.implicitHeight, right.implicitHeight)

    Row {
        id: left
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        Label {
            visible: row.leftGlyph.length > 0
            text: row.leftGlyph
            font.family: Theme.iconFont
            font.pixelSize: row.textSize
            color: Theme.highlight
        }
        Label {
            width: Math.min(implicitWidth, row.width - right.width - 8)
            text: row.leftText
            textFormat: Text.PlainText
            font.pixelSize: row.textSize
            color: Theme.text
            elide: Text.ElideRight
        }
    }
    Label {
        id: right
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.width / 2)
        horizontalAlignment: Text.AlignRight
        text: row.rightText
        textFormat: Text.PlainText
        font.pixelSize: row.textSize
        color: Theme.text
        elide: Text.ElideLeft
    }
}
