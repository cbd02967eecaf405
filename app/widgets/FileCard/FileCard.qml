import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tarvio

// One search result: its icon, its name with the highlighted runs, when it was indexed and its
// size. A tap anywhere is `clicked`.
AbstractButton {
    id: card
    // The name split into runs (HighlightRuns); its plain form names the card.
    property var runs
    property string iconName: "folder"
    property string ctime
    property string sizeText

    text: runs ? runs.plain : ""
    Accessible.name: text
    padding: Theme.pageMargin

    background: Rectangle {
        radius: Theme.resultCardRadius
        border.color: Theme.divider
        gradient: Gradient {
            GradientStop { position: 0; color: card.down ? Theme.grey200 : Theme.resultCardTop }
            GradientStop { position: 1; color: Theme.resultCardBottom }
        }
    }

    contentItem: RowLayout {
        spacing: 30
        IconImage {
            Layout.preferredWidth: 50
            Layout.preferredHeight: 50
            Layout.alignment: Qt.AlignVCenter
            source: Theme.icons + card.iconName + ".svg"
            sourceSize.width: 50
            sourceSize.height: 50
            color: Theme.grey
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            HighlightedText {
                Layout.fillWidth: true
                runs: card.runs
                font.pixelSize: Theme.labelSize + 1
                color: Theme.text
                highlightColor: Theme.highlight
                maximumLineCount: 3
            }
            Label {
                Layout.topMargin: 20
                text: card.ctime
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
            Label {
                Layout.topMargin: 5
                text: card.sizeText
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
        }
    }
}
