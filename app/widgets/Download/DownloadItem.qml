import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQml.Models
import Tarvio

// One task row: name, sizes, state or speed, progress, remaining time and the action icon.
// It pulses when the page highlights its task (pulse()).
ItemDelegate {
    id: row
    required property DownloadTask task

    implicitHeight: Theme.rowHeight
    padding: 0
    // Tab reaches the row (Enter or Space is its tap) and then its action icon.
    focusPolicy: Qt.StrongFocus
    Accessible.name: task.name

    onClicked: DownloadItemController.tapRow(task)
    onPressAndHold: openMenu()
    // The keyboard's way to the menu: the menu key, or Shift+F10.
    Keys.onMenuPressed: openMenu()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier)) {
            openMenu()
            event.accepted = true
        }
    }

    DownloadItemState {
        id: state
        task: row.task
    }

    function pulse() { bounce.play() }
    // Every way to the menu opens it at the same place near the row's corner.
    function openMenu() { menu.popup(20, 20) }

    // Above the row and its buttons, it takes the right button before they do: a right-click
    // opens the menu only (the buttons' own clicks answer every mouse button).
    MouseArea {
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.RightButton
        onClicked: row.openMenu()
    }

    ScaleAnimation {
        id: bounce
        anchors.fill: parent
        beginScale: 1.0
        endScale: 1.1
        duration: 130
        delay: 200
        totalRepeatCount: 4

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            spacing: 12

            Item {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Label {
                    anchors.centerIn: parent
                    text: Theme.glyphFolder
                    font.family: Theme.iconFont
                    font.pixelSize: 36
                    color: state.inRecycleBin ? Theme.badgeIdle : Theme.folder
                }
                Rectangle {
                    visible: state.filesToChoose
                    anchors.right: parent.right
                    anchors.top: parent.top
                    width: 10
                    height: 10
                    radius: 5
                    color: Theme.accentLight
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 3

                Label {
                    Layout.fillWidth: true
                    text: row.task.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.titleFont
                    font.pixelSize: Theme.textBody
                    font.bold: state.completed
                    color: state.completed ? Theme.textStrong : Theme.text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: state.sizeText
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.textSecondary
                        font.pixelSize: Theme.textSmall
                    }
                    Label {
                        text: state.stateText
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.textSmall
                    }
                }
                // Why a failed task failed, in short; the engine's whole text on hover.
                Label {
                    objectName: "failureReason"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: row.task.failureSummary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.error
                    font.pixelSize: Theme.textSmall
                    HoverHandler { id: failureHover }
                    ToolTip {
                        objectName: "failureReasonTip"
                        visible: failureHover.hovered
                        delay: 300
                        width: Math.min(implicitWidth, row.width - 24)
                        contentItem: Label {
                            text: row.task.failureReason
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: "white"
                        }
                    }
                }
                // Still while the engine has no task yet (the state text says why it waits):
                // an endless animation would redraw the window every frame for hours.
                ProgressBar {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 2
                    visible: state.showProgress
                    value: state.progress
                    Material.accent: Theme.accentDark
                    background: Rectangle {
                        implicitHeight: 2
                        color: Theme.accentLight
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    visible: state.showOtherTool || state.remainingText.length > 0
                    // A button drawn as a link: Tab reaches it, Enter or Space follows it.
                    AbstractButton {
                        id: otherTool
                        objectName: "otherToolLink"
                        visible: state.showOtherTool
                        focusPolicy: Qt.StrongFocus
                        text: qsTr("使用其他下载工具")
                        Accessible.role: Accessible.Link
                        Accessible.name: text
                        contentItem: Label {
                            text: otherTool.text
                            color: Theme.accent
                            font.pixelSize: Theme.textSmall
                            font.underline: true
                        }
                        onClicked: DownloadItemController.launchOtherDownloadTool(row.task)
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        text: state.remainingText
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.textSmall
                    }
                }
            }

            ToolButton {
                visible: state.statusGlyph.length > 0
                Layout.preferredWidth: 44
                text: state.statusGlyph
                font.family: Theme.iconFont
                font.pixelSize: 30
                Accessible.name: state.statusName
                onClicked: DownloadItemController.tapStatusIcon(row.task)
            }
        }
    }

    Menu {
        id: menu
        // As wide as its longest entry, so that no label is cut.
        width: {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const item = itemAt(i)
                if (item)
                    widest = Math.max(widest, item.implicitWidth)
            }
            return Math.min(Math.max(implicitWidth, widest), row.width - 40)
        }
        onAboutToShow: items.model = DownloadItemController.getContextMenuItems(row.task)
        Instantiator {
            id: items
            // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
            // qmllint disable unqualified
            delegate: MenuItem {
                required property var modelData
                text: modelData.text
                onTriggered: DownloadItemController.chooseMenuItem(row.task, modelData.id)
            }
            // qmllint enable unqualified
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
