import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// "Me": the signed-in user, the client's settings and the account actions.
Page {
    id: page
    required property ProfileController controller

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                visible: Router.depth > 1
                icon.source: Theme.icons + "arrow_back.svg"
                Accessible.name: qsTr("返回")
                onClicked: Router.back()
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.cardMargin
                text: qsTr("我的")
                font.pixelSize: Theme.titleSize
                font.bold: true
            }
        }
    }

    footer: CommonNavigationBar { selectedPosition: 2 }

    component Card: Rectangle {
        default property alias rows: column.data
        Layout.fillWidth: true
        Layout.leftMargin: Theme.cardMargin
        Layout.rightMargin: Theme.cardMargin
        implicitHeight: column.implicitHeight
        color: Theme.cardBackground
        radius: Theme.cardRadius
        border.color: Theme.shadow
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
        }
    }

    // One settings row: icon, title, and whatever trails it.
    component SettingRow: ItemDelegate {
        id: row
        property string iconName
        property string title
        default property alias trailing: trailingRow.data
        Layout.fillWidth: true
        implicitHeight: Theme.settingRowHeight
        Accessible.name: title
        contentItem: Item {}
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: row.leftPadding
            anchors.rightMargin: row.rightPadding
            spacing: Theme.cardMargin
            Image {
                source: Theme.icons + row.iconName + ".svg"
                sourceSize.width: 24
                sourceSize.height: 24
            }
            Label {
                Layout.fillWidth: true
                text: row.title
                font.pixelSize: Theme.bodySize
                elide: Text.ElideRight
            }
            RowLayout { id: trailingRow }
        }
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: Theme.cardMargin

            Item { implicitHeight: 1 }

            Card {
                radius: 8
                Item {
                    Layout.fillWidth: true
                    implicitHeight: 200
                    Column {
                        anchors.centerIn: parent
                        width: parent.width - 2 * Theme.cardMargin
                        spacing: Theme.cardMargin
                        RoundImage {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 100
                            height: 100
                            source: Theme.logo
                        }
                        Label {
                            width: parent.width
                            objectName: "userName"
                            text: page.controller.userName
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            font.pixelSize: Theme.titleSize
                            font.bold: true
                        }
                    }
                }
            }

            Card {
                SettingRow {
                    iconName: "language"
                    title: qsTr("语言")
                    ComboBox {
                        objectName: "languageList"
                        implicitWidth: 160
                        model: page.controller.languages
                        textRole: "label"
                        valueRole: "value"
                        currentIndex: page.controller.localeIndex
                        displayText: currentIndex < 0 ? qsTr("语言") : currentText
                        Accessible.name: qsTr("语言")
                        onActivated: page.controller.changeLanguage(currentValue)
                    }
                }
            }

            Card {
                SettingRow {
                    iconName: "download"
                    title: qsTr("切换到移动网络时暂停下载")
                    Switch {
                        checked: SettingManager.pauseOnMobileNetwork
                        Accessible.name: qsTr("切换到移动网络时暂停下载")
                        onToggled: SettingManager.pauseOnMobileNetwork = checked
                    }
                }
                Separator {}
                SettingRow {
                    iconName: "auto_awesome"
                    title: qsTr("自动推荐")
                    Switch {
                        objectName: "autoRecommendSwitch"
                        checked: page.controller.autoRecommend
                        Accessible.name: qsTr("自动推荐")
                        onToggled: page.controller.setAutoRecommend(checked)
                    }
                }
                Separator {}
                SettingRow {
                    iconName: "task"
                    title: qsTr("同时下载任务数")
                    TextField {
                        objectName: "downloadTasksField"
                        implicitWidth: 50
                        implicitHeight: 30
                        padding: 2
                        topPadding: 0
                        bottomPadding: 0
                        horizontalAlignment: TextInput.AlignHCenter
                        verticalAlignment: TextInput.AlignVCenter
                        inputMethodHints: Qt.ImhDigitsOnly
                        text: page.controller.downloadTasks
                        Accessible.name: qsTr("同时下载任务数")
                        onTextEdited: text = page.controller.editDownloadTasks(text)
                        onEditingFinished: page.controller.applyDownloadTasks()
                        onActiveFocusChanged: if (!activeFocus) page.controller.applyDownloadTasks()
                    }
                }
                Separator {}
                SettingRow {
                    iconName: "share"
                    title: qsTr("分享资源")
                    onClicked: page.controller.openShareDialog()
                    Image {
                        source: Theme.icons + "chevron_right.svg"
                        sourceSize.width: 24
                        sourceSize.height: 24
                    }
                }
            }

            Card {
                SettingRow {
                    iconName: "help"
                    title: qsTr("关于与帮助")
                    onClicked: page.controller.openAbout()
                    Image {
                        source: Theme.icons + "chevron_right.svg"
                        sourceSize.width: 24
                        sourceSize.height: 24
                    }
                }
            }

            Card {
                SettingRow {
                    iconName: "logout"
                    title: qsTr("退出登录")
                    onClicked: page.controller.signOut()
                }
            }

            Card {
                SettingRow {
                    iconName: "power"
                    title: qsTr("退出应用")
                    onClicked: page.controller.quitApp()
                }
            }

            Item { implicitHeight: Theme.cardMargin }
        }
    }

    Dialog {
        id: shareDialog
        objectName: "shareDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(page.width - 2 * Theme.cardMargin, 360)
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: page.controller.shareDialogOpen
        // Esc cancels, as its Cancel button does.
        onRejected: page.controller.cancelShare()
        title: qsTr("分享资源")

        ColumnLayout {
            width: parent.width
            TextField {
                Layout.fillWidth: true
                objectName: "shareField"
                placeholderText: qsTr("请输入磁链/URL")
                text: page.controller.shareText
                enabled: !page.controller.sharing
                onTextEdited: page.controller.shareText = text
            }
            Label {
                Layout.preferredWidth: 300
                Layout.preferredHeight: 18
                visible: !page.controller.shareErrorHidden
                text: qsTr("请输入有效的磁链/URL")
                color: Theme.error
            }
            BusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: page.controller.sharing
                visible: running
            }
        }

        footer: DialogButtonBox {
            Button {
                flat: true
                text: qsTr("取消")
                onClicked: page.controller.cancelShare()
            }
            Button {
                objectName: "shareConfirm"
                flat: true
                text: qsTr("确认")
                enabled: !page.controller.sharing
                onClicked: page.controller.confirmShare()
            }
        }
    }
}
