import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Tarvio

// The task list under four chips, with adding, pausing and resuming.
Page {
    id: page
    required property DownloadController controller

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 8
            ToolButton {
                visible: Router.depth > 1
                text: Theme.glyphBack
                font.family: Theme.iconFont
                font.pixelSize: 20
                Accessible.name: qsTr("返回")
                onClicked: Router.back()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: Router.depth > 1 ? 0 : 16
                text: qsTr("下载")
                font.pixelSize: Theme.textTitle
                font.bold: true
            }
            ToolButton {
                id: addButton
                text: Theme.glyphAdd
                font.family: Theme.iconFont
                font.pixelSize: 35
                Material.foreground: Theme.accentLight
                Accessible.name: qsTr("添加任务")
                onClicked: addMenu.popup(addButton, 0, addButton.height)
            }
        }
    }

    Menu {
        id: addMenu
        // As wide as its longest entry, so that no label is cut at a narrow window.
        width: Math.min(page.width - 16, Math.max(addLink.implicitWidth, addTorrent.implicitWidth))
        MenuItem {
            id: addLink
            text: Theme.glyphLink + "  " + qsTr("添加磁链/URL任务")
            font.family: Theme.iconFont
            Accessible.name: qsTr("添加磁链/URL任务")
            onTriggered: {
                page.controller.openLinkDialog()
                linkField.text = ""
                linkDialog.open()
            }
        }
        MenuItem {
            id: addTorrent
            text: Theme.glyphDocument + "  " + qsTr("从种子文件添加任务")
            font.family: Theme.iconFont
            Accessible.name: qsTr("从种子文件添加任务")
            onTriggered: Dialogs.openPicker(torrentPicker)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 8
            ToggleButtonsDownloadType {
                Layout.fillWidth: true
                controller: page.controller
            }
            Button {
                flat: true
                text: (page.controller.canContinueAll ? Theme.glyphPlay : Theme.glyphPause) + " "
                      + (page.controller.canContinueAll ? qsTr("全部继续") : qsTr("全部暂停"))
                font.family: Theme.iconFont
                Material.foreground: page.controller.canContinueAll ? Theme.accent : Theme.textSecondary
                Accessible.name: page.controller.canContinueAll ? qsTr("全部继续") : qsTr("全部暂停")
                onClicked: page.controller.toggleAll()
            }
        }

        ListView {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: page.controller.shownDownloads
            // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
            // qmllint disable unqualified
            delegate: DownloadItem {
                id: item
                width: ListView.view.width
                // A row built while its task is highlighted pulses too, and each notifying set of
                // the key pulses the matching row again.
                function pulseWhenMatched() {
                    if (page.controller.matchesHighlight(task))
                        pulse()
                }
                Component.onCompleted: pulseWhenMatched()
                Connections {
                    target: page.controller
                    function onHighlightRequested() { item.pulseWhenMatched() }
                }
            }
            // qmllint enable unqualified
            Label {
                anchors.centerIn: parent
                visible: list.count === 0
                text: qsTr("暂无下载")
                color: Theme.textSecondary
            }
        }

        CommonNavigationBar {
            Layout.fillWidth: true
            selectedPosition: 1
        }
    }

    Dialog {
        id: linkDialog
        anchors.centerIn: parent
        width: Math.min(page.width - 32, 420)
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        title: qsTr("请输入磁链/URL")
        onOpened: linkField.forceActiveFocus()

        ColumnLayout {
            width: parent.width
            TextField {
                id: linkField
                Layout.fillWidth: true
                placeholderText: qsTr("请输入磁链/URL")
                Accessible.name: qsTr("请输入磁链/URL")
                onAccepted: page.controller.submitLink(text)
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("请输入有效的磁链/URL")
                color: Theme.danger
                opacity: page.controller.linkErrorHidden ? 0 : 1
            }
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("取消")
                flat: true
                onClicked: linkDialog.close()
            }
            Button {
                text: qsTr("确认")
                flat: true
                onClicked: page.controller.submitLink(linkField.text)
            }
        }
        Connections {
            target: page.controller
            function onLinkAccepted() { linkDialog.close() }
        }
    }

    FileDialog {
        id: torrentPicker
        objectName: "torrentPicker"
        nameFilters: ["Torrent (*.torrent)"]
        currentFolder: page.controller.downloadDirUrl
        onAccepted: page.controller.selectTorrentFiles(selectedFile)
        onRejected: page.controller.selectTorrentFiles("")
    }
}
