import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// The administrators' tools. Labels are shown as written in every locale.
Page {
    id: page
    required property BackendController controller

    header: ToolBar {
        Material.elevation: 0
        ToolButton {
            text: "\u2190"
            font.pixelSize: Theme.adminBackSize
            Accessible.name: qsTr("返回")
            onClicked: page.controller.goBack()
        }
    }

    footer: CommonNavigationBar {
        selectedPosition: 2
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 2 * Theme.adminMargin, Theme.adminFieldWidth)
            x: (parent.width - width) / 2
            spacing: Theme.adminGap / 2

            Item { Layout.preferredHeight: Theme.adminGap / 2 }

            TextField {
                Layout.fillWidth: true
                placeholderText: qsTr("请输入邮箱用户名")
                text: page.controller.mailboxName
                onTextEdited: page.controller.mailboxName = text
            }
            TextField {
                Layout.fillWidth: true
                placeholderText: qsTr("密码")
                echoMode: TextInput.Password
                passwordCharacter: "\u2022"
                text: page.controller.password
                onTextEdited: page.controller.password = text
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.adminGap
                Button {
                    Layout.fillWidth: true
                    text: qsTr("添加邮箱")
                    onClicked: page.controller.addEmail()
                }
                Button {
                    Layout.fillWidth: true
                    text: qsTr("删除邮箱")
                    Material.foreground: "white"
                    Material.background: Theme.adminDanger
                    onClicked: page.controller.deleteEmail()
                }
            }
            Button {
                Layout.fillWidth: true
                text: "清空本地下载DB"
                onClicked: page.controller.clearLocalDownloadDB()
            }
            Button {
                Layout.fillWidth: true
                text: "删除当前用户"
                onClicked: page.controller.deleteCurrentUser()
            }
            Button {
                Layout.fillWidth: true
                text: "同步本地数据到服务器"
                onClicked: page.controller.openSyncLocalData()
            }
            TextField {
                id: hoursField
                Layout.fillWidth: true
                Layout.topMargin: Theme.adminGap / 2
                placeholderText: "输入小时数"
                leftPadding: Theme.adminGap / 2
                background: Rectangle {
                    radius: 4
                    color: "transparent"
                    border.width: hoursField.activeFocus ? 2 : 1
                    border.color: hoursField.activeFocus ? Theme.adminAccent : Theme.adminLabel
                }
                inputMethodHints: Qt.ImhDigitsOnly
                validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                onAccepted: page.controller.submitHours(text)
            }
            Label {
                Layout.fillWidth: true
                text: "最近注册用户数量: " + page.controller.recentRegistrations
                textFormat: Text.PlainText
                font.pixelSize: Theme.adminBodySize
            }
            Button {
                Layout.fillWidth: true
                text: "日活统计"
                onClicked: page.controller.openActiveStatistics()
            }
        }
    }
}
