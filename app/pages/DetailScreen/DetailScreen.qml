pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// One resource of the search service: its name, files, counts, keywords and ratings, with the
// buttons to copy, download, rate and keep it.
Page {
    id: page
    required property DetailController controller

    header: ToolBar {
        Material.background: Theme.surface
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 8
            ToolButton {
                objectName: "backButton"
                icon.source: Theme.icons + "arrow_back.svg"
                icon.color: Theme.text
                Accessible.name: qsTr("返回")
                onClicked: Router.back()
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                id: shortcut
                objectName: "downloadsShortcut"
                text: Theme.glyphTransfers
                font.family: Theme.iconFont
                font.pixelSize: 30
                palette.buttonText: Theme.text
                contentItem: Label {
                    text: shortcut.text
                    font: shortcut.font
                    color: Theme.text
                    rotation: 90
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Accessible.name: qsTr("下载")
                onClicked: page.controller.openDownloads()
                Rectangle {
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 4
                    width: Math.max(18, badgeText.implicitWidth + 8)
                    height: 18
                    radius: 9
                    color: Theme.highlight
                    Label {
                        id: badgeText
                        objectName: "taskBadge"
                        anchors.centerIn: parent
                        text: page.controller.activeTaskCount
                        color: "white"
                        font.pixelSize: 11
                    }
                }
            }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: 10
            y: 10
            width: body.width - 20
            spacing: 10

            Label {
                objectName: "title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.controller.fileName
                textFormat: Text.PlainText
                wrapMode: Text.WrapAnywhere
                font.pixelSize: 24
                font.bold: true
                color: Theme.text
            }

            DetailFileArea {
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                controller: page.controller
            }

            DetailButtonRow {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                controller: page.controller
            }

            DetailDivider { Layout.fillWidth: true }

            DetailInfoRow {
                Layout.fillWidth: true
                leftText: Translation.fillArgs(qsTr("%s个文件"), [page.controller.files.count])
                rightText: qsTr("文件总大小:") + "  " + page.controller.totalSizeText
            }
            DetailInfoRow {
                Layout.fillWidth: true
                leftGlyph: Theme.glyphHeart
                leftText: "  " + page.controller.favouritedCount
                rightText: qsTr("收录于:") + "  " + page.controller.ctime
            }
            DetailInfoRow {
                Layout.fillWidth: true
                textSize: 14
                leftText: Translation.fillArgs(qsTr("下载次数:%s"), [page.controller.downloadCount])
                rightText: page.controller.lastDownloadedText
            }

            Flow {
                objectName: "keywords"
                Layout.fillWidth: true
                spacing: 5
                Repeater {
                    model: page.controller.keywords
                    delegate: Item {
                        id: entry
                        required property int index
                        required property string modelData
                        // The last entry stands for the add button.
                        readonly property bool isAdd: index === page.controller.keywords.length - 1
                        width: isAdd ? addButton.width : chip.implicitWidth
                        height: isAdd ? addButton.height : chip.implicitHeight
                        TextChip {
                            id: chip
                            anchors.fill: parent
                            visible: !entry.isAdd
                            text: entry.modelData
                            onTapped: page.controller.onKeywordPressed(entry.modelData)
                            onDeleteRequested: removeDialog.ask(entry.modelData)
                        }
                        RoundButton {
                            id: addButton
                            objectName: "addKeyword"
                            visible: entry.isAdd
                            width: 40
                            height: 40
                            padding: 0
                            text: Theme.glyphPlus
                            font.family: Theme.iconFont
                            font.pixelSize: 24
                            Material.background: Theme.grey100
                            Material.foreground: Theme.green
                            Material.elevation: 0
                            Accessible.name: qsTr("新增标签")
                            onClicked: addDialog.ask()
                        }
                    }
                }
            }

            DetailDivider { Layout.fillWidth: true }

            DetailActionRow {
                Layout.fillWidth: true
                controller: page.controller
                onRatingRequested: ratingDialog.open()
            }

            Row {
                objectName: "stars"
                Layout.alignment: Qt.AlignHCenter
                visible: page.controller.numRatings >= 1
                Repeater {
                    model: 5
                    Label {
                        required property int index
                        text: Theme.glyphStar
                        font.family: Theme.iconFont
                        font.pixelSize: 40
                        color: page.controller.averageRating > index ? Theme.orange : Theme.grey
                    }
                }
            }

            Label {
                objectName: "ratingSummary"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.controller.ratingSummary
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 16
            }
        }
    }

    RatingDialog {
        id: ratingDialog
        controller: page.controller
    }
    AddKeywordDialog {
        id: addDialog
        controller: page.controller
    }
    RemoveKeywordDialog {
        id: removeDialog
        controller: page.controller
    }
}
