import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// Sign-in with a login key: logo, key field, sign-up and sign-in buttons.
Page {
    id: page
    required property SignInController controller

    // What the user types first goes into the key.
    StackView.onActivated: keyField.takeFocus()

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            // The scan entry stays offstage: its page is reached by its route only.
            ToolButton {
                Layout.alignment: Qt.AlignRight
                visible: false
                icon.source: "qrc:/qt/qml/Tarvio/assets/images/icons/qr_scan.svg"
                icon.width: 30
                icon.height: 30
                icon.color: "grey"
                Accessible.name: qsTr("扫描二维码登录")
                onClicked: page.controller.openScan()
            }

            Rectangle {
                Layout.topMargin: 100
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 152
                implicitHeight: 76
                radius: height / 2
                color: "white"
                border.color: "#1F000000"
                Image {
                    anchors.centerIn: parent
                    width: 60
                    height: 60
                    source: "qrc:/qt/qml/Tarvio/assets/images/tarvio/logo.png"
                    sourceSize.width: 120
                    sourceSize.height: 120
                }
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                text: "Tarvio"
                font.pixelSize: 30
                font.bold: true
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("探索下载乐趣")
                font.pixelSize: 15
                color: "grey"
            }

            ColumnLayout {
                Layout.topMargin: 50
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 295
                Layout.maximumWidth: 295
                spacing: 0

                InputForm {
                    id: keyField
                    objectName: "keyField"
                    Layout.alignment: Qt.AlignHCenter
                    hint: qsTr("登录密钥")
                    keyboardType: Qt.ImhEmailCharactersOnly
                    text: page.controller.key
                    onTextEdited: page.controller.key = text
                    onAccepted: page.controller.handleSignIn()
                }

                RowLayout {
                    Layout.topMargin: 40
                    Layout.fillWidth: true
                    BtnFlatButton {
                        Layout.preferredWidth: 130
                        Layout.preferredHeight: 44
                        label: qsTr("注册")
                        backgroundColor: "#2D2D2F"
                        textColor: "white"
                        tapAction: () => page.controller.openSignUp()
                    }
                    Item { Layout.fillWidth: true }
                    AsyncButton {
                        Layout.preferredWidth: 130
                        Layout.preferredHeight: 44
                        text: qsTr("登录")
                        font.pixelSize: 18
                        palette.buttonText: "white"
                        Material.background: Material.Amber
                        loading: page.controller.loading
                        tapAction: () => page.controller.handleSignIn()
                    }
                }
            }
        }
    }
}
