import QtQuick
import QtQuick.Controls

// One line of text at its own width held between minWidth and maxWidth; a text wider than
// maxWidth is scaled down to fit, never up, and never below minScale (it then takes more
// than maxWidth, so that it stays readable).
Item {
    id: root
    property string text
    property font font
    property color color: "black"
    property real minWidth: 0
    property real maxWidth: Infinity
    property real minScale: 0

    readonly property real naturalWidth: metrics.advanceWidth
    readonly property real fittedWidth: Math.max(Math.min(Math.max(naturalWidth, minWidth), maxWidth),
                                                 naturalWidth * minScale)
    readonly property real textScale: naturalWidth > 0 ? Math.min(1, fittedWidth / naturalWidth) : 1

    implicitWidth: fittedWidth
    implicitHeight: label.implicitHeight

    TextMetrics {
        id: metrics
        font: root.font
        text: root.text
    }
    Label {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: root.color
        wrapMode: Text.NoWrap
        scale: root.textScale
    }
}
