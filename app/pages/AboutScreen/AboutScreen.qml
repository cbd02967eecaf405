import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// A donation request from the operators, the installed version and whether a newer one exists.
Page {
    id: page
    required property AboutController controller

    background: Rectangle { color: Theme.pageBackground }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                icon.source: Theme.icons + "arrow_back.svg"
                Accessible.name: qsTr("返回")
                onClicked: Router.back()
            }
            Item { Layout.fillWidth: true }
        }
    }

    component InfoRow: RowLayout {
        id: row
        property string title
        default property alias end: endColumn.data
        Layout.fillWidth: true
        Layout.margins: Theme.cardMargin
        spacing: Theme.cardMargin
        Image {
            source: Theme.icons + "info.svg"
            sourceSize.width: 24
            sourceSize.height: 24
        }
        Label {
            Layout.fillWidth: true
            text: row.title
            font.pixelSize: Theme.bodySize
        }
        ColumnLayout {
            id: endColumn
            spacing: 2
        }
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
    }

    // One layout serves every width.
    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 10

            Rectangle {
                Layout.fillWidth: true
                Layout.margins: Theme.cardMargin
                Layout.preferredHeight: 300
                color: Theme.greyCard
                radius: 8

                ScrollView {
                    id: donation
                    anchors.fill: parent
                    anchors.margins: Theme.cardMargin
                    contentWidth: availableWidth
                    clip: true
                    // On a narrow window the text runs past the card: show that it scrolls,
                    // beside the text rather than over it.
                    rightPadding: ScrollBar.vertical.width
                    ScrollBar.vertical.policy: contentHeight > height ? ScrollBar.AlwaysOn
                                                                      : ScrollBar.AsNeeded

                    ColumnLayout {
                        width: donation.availableWidth
                        spacing: 8
                        Repeater {
                            model: [
                                qsTr("为了持续提供优质的内容和服务，我们诚挚地向大家发出捐赠请求。"),
                                qsTr("您的支持将帮助我们维持tarvio的运行、升级技术以及丰富社区活动。"),
                                qsTr("我们深知，正是因为有了每位成员的热情参与，我们才能不断发展壮大。"),
                                qsTr("无论捐赠的多少，您的每一份心意都将对我们意义重大。"),
                                qsTr("我们承诺将这些资金用于提升我们的整体体验，确保每位用户都能享受到更好的服务。"),
                                qsTr("感谢您的关注与支持，让我们共同努力，打造一个更加美好的社区！")
                            ]
                            Label {
                                required property string modelData
                                Layout.fillWidth: true
                                text: modelData
                                wrapMode: Text.Wrap
                                horizontalAlignment: Text.AlignRight
                                font.pixelSize: 18
                                font.weight: Font.Medium
                                color: Theme.text
                            }
                        }
                        Image {
                            Layout.topMargin: 16
                            Layout.alignment: Qt.AlignRight
                            Layout.preferredWidth: 50
                            Layout.preferredHeight: 50
                            source: Theme.logo
                            sourceSize.width: 100
                            sourceSize.height: 100
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: qsTr("tarvio管理团队")
                            color: Theme.secondaryText
                            font.pixelSize: 18
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.cardMargin
                Layout.rightMargin: Theme.cardMargin
                implicitHeight: versions.implicitHeight
                color: Theme.cardBackground
                radius: Theme.cardRadius
                border.color: Theme.shadow

                ColumnLayout {
                    id: versions
                    width: parent.width
                    spacing: 0
                    Separator {}
                    InfoRow {
                        title: qsTr("当前版本")
                        Label {
                            Layout.alignment: Qt.AlignRight
                            objectName: "installedVersion"
                            text: UpdateManager.currentVersion
                            textFormat: Text.PlainText
                        }
                    }
                    Separator {}
                    InfoRow {
                        title: qsTr("版本更新")
                        Label {
                            Layout.alignment: Qt.AlignRight
                            objectName: "updateState"
                            text: page.controller.isChecking ? ""
                                : UpdateManager.newVersionAvailable ? qsTr("有新版本")
                                : qsTr("已是最新版本")
                        }
                        Label {
                            Layout.alignment: Qt.AlignRight
                            objectName: "latestVersion"
                            text: page.controller.isChecking ? "" : UpdateManager.latestVersion
                            textFormat: Text.PlainText
                            color: Theme.secondaryText
                        }
                    }
                }
            }
        }
    }
}
