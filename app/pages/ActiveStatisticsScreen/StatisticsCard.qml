import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// One period's figures: its title, new and active users.
Pane {
    id: card
    required property string title
    required property DailyStatistics figures

    padding: Theme.adminMargin
    // A slight shadow: the card lifted one pixel off a darker copy of itself.
    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: Theme.adminCardElevation
            radius: Theme.adminCardRadius
            color: Theme.adminCardBorder
        }
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: Theme.adminCardElevation
            radius: Theme.adminCardRadius
            color: Theme.adminCard
            border.color: Theme.adminCardBorder
        }
    }

    component FigureRow: RowLayout {
        id: row
        required property string label
        required property var value
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: row.label
            color: Theme.adminLabel
            font.pixelSize: Theme.adminBodySize
        }
        Label {
            text: row.value
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: Theme.adminBodySize
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.adminGap / 2
        Label {
            text: card.title
            color: Theme.adminAccent
            font.bold: true
            font.pixelSize: Theme.adminCardTitleSize
        }
        FigureRow { label: "新注册用户数"; value: card.figures.newUserCount }
        FigureRow { label: "活跃用户数"; value: card.figures.activeUserCount }
    }
}
