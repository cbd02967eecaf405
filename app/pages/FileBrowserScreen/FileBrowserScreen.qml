import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// The folders of the downloads: open, sort, select, share, delete.
Page {
    id: page
    required property FileBrowserController controller
    readonly property DirectoryBrowserController browser: controller.browser

    component IconButton: ToolButton {
        property string glyph
        font.family: Theme.iconFont
        font.pixelSize: 20
        text: glyph
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            IconButton {
                glyph: Theme.glyphBack
                Accessible.name: qsTr("返回")
                onClicked: page.controller.backArrow()
            }
            Label {
                Layout.fillWidth: true
                text: page.browser.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.pixelSize: 18
            }
            IconButton {
                visible: page.controller.selectionMode
                glyph: Theme.glyphClose
                Accessible.name: qsTr("取消")
                onClicked: page.controller.closeSelection()
            }
            IconButton {
                visible: !page.controller.selectionMode
                glyph: Theme.glyphNewFolder
                Accessible.name: qsTr("新建文件夹")
                onClicked: newFolderDialog.open()
            }
            IconButton {
                visible: !page.controller.selectionMode
                glyph: Theme.glyphSort
                Accessible.name: qsTr("排序")
                onClicked: sortDialog.open()
            }
            IconButton {
                glyph: Theme.glyphUp
                Accessible.name: qsTr("上一级")
                onClicked: page.controller.upArrow()
            }
        }
    }

    TarvControlBackButton {
        anchors.fill: parent
        onBackRequested: page.controller.handleBack()

        ListView {
            id: list
            anchors.fill: parent
            clip: true
            model: page.browser.entries
            // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
            // qmllint disable unqualified
            delegate: ItemDelegate {
                id: row
                required property int index
                required property string name
                required property bool folder
                required property string detail
                required property string modified
                required property bool selected
                width: ListView.view.width
                Accessible.name: name
                onClicked: page.controller.openRow(index)
                onPressAndHold: page.controller.pressAndHoldRow(index)

                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        // One width for both glyphs keeps the names in one column.
                        Layout.preferredWidth: 28
                        horizontalAlignment: Text.AlignHCenter
                        text: row.folder ? Theme.glyphFolder : Theme.glyphDocument
                        font.family: Theme.iconFont
                        font.pixelSize: 24
                        color: row.folder ? Theme.folder : Theme.textSecondary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: Theme.text
                        }
                        Label {
                            text: row.detail
                            textFormat: Text.PlainText
                            color: Theme.textSecondary
                            font.pixelSize: Theme.textSmall
                        }
                    }
                    CheckBox {
                        visible: page.controller.selectionMode
                        checked: row.selected
                        Accessible.name: row.name
                        onToggled: page.controller.setRowSelected(row.index, checked)
                    }
                    Label {
                        visible: !page.controller.selectionMode
                        text: row.modified
                        textFormat: Text.PlainText
                        color: Theme.textSecondary
                        font.pixelSize: Theme.textSmall
                    }
                }
            }
            // qmllint enable unqualified
        }

        BusyIndicator {
            anchors.centerIn: parent
            running: page.browser.loading
        }
        Label {
            anchors.centerIn: parent
            visible: !page.browser.loading && (page.browser.failed || page.browser.empty)
            text: page.browser.failed ? qsTr("无法读取该文件夹") : qsTr("空文件夹")
            color: Theme.textSecondary
        }

        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            spacing: 12
            visible: page.controller.selectedCount > 0
            RoundButton {
                text: qsTr("分享")
                Material.background: Theme.accent
                Material.foreground: "white"
                onClicked: page.controller.shareSelected()
            }
            RoundButton {
                text: qsTr("删除")
                Material.background: Theme.danger
                Material.foreground: "white"
                onClicked: deleteDialog.open()
            }
        }
    }

    Dialog {
        id: sortDialog
        anchors.centerIn: parent
        modal: true
        ColumnLayout {
            // qmllint disable unqualified
            Repeater {
                model: page.controller.sortChoices
                ItemDelegate {
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    text: modelData
                    onClicked: {
                        page.controller.sortBy(index)
                        sortDialog.close()
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    Dialog {
        id: newFolderDialog
        anchors.centerIn: parent
        modal: true
        onOpened: folderName.text = ""
        ColumnLayout {
            TextField {
                id: folderName
                Layout.preferredWidth: 240
                Accessible.name: qsTr("新建文件夹")
            }
            Button {
                text: "Create Folder"
                onClicked: {
                    if (page.controller.createFolder(folderName.text))
                        newFolderDialog.close()
                }
            }
        }
    }

    Dialog {
        id: deleteDialog
        anchors.centerIn: parent
        modal: true
        title: qsTr("删除")
        Label { text: qsTr("确认删除选中的文件吗?") }
        footer: DialogButtonBox {
            Button {
                text: qsTr("取消")
                onClicked: deleteDialog.reject()
            }
            Button {
                text: qsTr("确认")
                onClicked: deleteDialog.accept()
            }
        }
        onAccepted: page.controller.deleteSelected()
    }
}
