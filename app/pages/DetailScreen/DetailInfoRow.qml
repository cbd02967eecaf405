import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// A line of the detail page: a text on the left (after an optional red glyph), one on the right.
RowLayout {
    id: row
    property string leftGlyph
    property string leftText
    property string rightText
    property int textSize: 16

    spacing: 8
    Label {
        visible: row.leftGlyph.length > 0
        text: row.leftGlyph
        font.family: Theme.iconFont
        font.pixelSize: row.textSize
        color: Theme.highlight
    }
    Label {
        Layout.fillWidth: true
        text: row.leftText
        textFormat: Text.PlainText
        font.pixelSize: row.textSize
        color: Theme.text
        elide: Text.ElideRight
    }
    Label {
        text: row.rightText
        textFormat: Text.PlainText
        font.pixelSize: row.textSize
        color: Theme.text
        elide: Text.ElideLeft
        Layout.maximumWidth: row.width / 2
    }
}
