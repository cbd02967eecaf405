import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Tarvio

// The file-choice dialog: the resource's files as a tree, the download folder, "下载".
AppDialog {
    id: dialog
    required property DownloadController controller

    title: controller.taskName
    width: parent.width - 32
    closePolicy: Popup.NoAutoClose
    header: Label {
        visible: dialog.title.length > 0
        padding: 16
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideMiddle
        font.pixelSize: 18
        font.bold: true
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        Label {
            text: qsTr("选择文件")
            color: Theme.textSecondary
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: dialog.parent ? dialog.parent.height * 0.55 : 300
            radius: 5
            border.color: Theme.divider
            color: Theme.surface
            FileListView {
                objectName: "fileTree"
                anchors.fill: parent
                anchors.margins: 1
                model: dialog.controller.fileTree
            }
        }
        Label {
            text: "下载目录"
            color: Theme.textSecondary
            font.pixelSize: Theme.textSmall
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: folder
                Layout.fillWidth: true
                placeholderText: "下载目录"
                text: dialog.controller.downloadDir
                Accessible.name: "下载目录"
                onTextEdited: dialog.controller.setDownloadDirText(text)
                onAccepted: dialog.controller.startResolvedDownload()
            }
            ToolButton {
                text: Theme.glyphFolderOpen
                font.family: Theme.iconFont
                font.pixelSize: 22
                Accessible.name: qsTr("选择下载目录")
                onClicked: Dialogs.openPicker(folderPicker)
            }
        }
        Label {
            visible: text.length > 0
            text: dialog.controller.downloadDirError
            color: Theme.danger
            font.pixelSize: Theme.textSmall
        }
    }

    footer: DialogButtonBox {
        Button {
            text: qsTr("取消")
            flat: true
            onClicked: dialog.finish(undefined)
        }
        Button {
            text: qsTr("下载")
            enabled: !dialog.controller.resolveBusy
            // White on the light blue reads poorly; the accent blue keeps the label legible.
            Material.background: Theme.accent
            Material.foreground: "white"
            onClicked: dialog.controller.startResolvedDownload()
            BusyIndicator {
                anchors.centerIn: parent
                height: parent.height - 8
                running: dialog.controller.resolveBusy
            }
        }
    }

    Connections {
        target: dialog.controller
        function onResolveFinished() { dialog.finish(true) }
    }

    FolderDialog {
        id: folderPicker
        objectName: "folderPicker"
        currentFolder: dialog.controller.downloadDirUrl
        onAccepted: dialog.controller.pickDownloadDir(selectedFolder)
    }
}
