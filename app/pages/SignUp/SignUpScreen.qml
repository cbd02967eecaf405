import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// Shows the login key the service issued, as a QR code and as text.
Page {
    id: page
    required property SignUpController controller

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            ToolButton {
                text: "‹"
                font.pixelSize: 28
                onClicked: Router.back()
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("注册")
                font.pixelSize: 20
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(parent.width - 40, 360)
            x: (parent.width - width) / 2
            spacing: 16

            Rectangle {
                Layout.topMargin: 24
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
                Layout.fillWidth: true
                text: qsTr("已为您生成登录密钥,请妥善保管,不要泄露给他人:")
                color: "grey"
                font.pixelSize: 18
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                visible: page.controller.loading
                implicitWidth: 200
                implicitHeight: 200
                color: "#E0E0E0"
            }
            QrCodeView {
                objectName: "keyQrCode"
                Layout.alignment: Qt.AlignHCenter
                visible: !page.controller.loading
                implicitWidth: 220
                implicitHeight: 220
                text: page.controller.key
            }

            Rectangle {
                Layout.fillWidth: true
                visible: page.controller.loading
                implicitHeight: 40
                color: "#E0E0E0"
            }
            Button {
                id: useKey
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                visible: !page.controller.loading
                text: qsTr("使用密钥登录")
                onClicked: page.controller.signInWithKey()
                background: Rectangle { color: useKey.down ? "#1565C0" : "#1E88E5" }
                contentItem: Label {
                    text: useKey.text
                    color: "white"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Rectangle {
                Layout.fillWidth: true
                visible: page.controller.loading
                implicitHeight: 20
                color: "#E0E0E0"
            }
            RowLayout {
                Layout.fillWidth: true
                visible: !page.controller.loading
                Label {
                    objectName: "keyText"
                    Layout.fillWidth: true
                    text: page.controller.key
                    textFormat: Text.PlainText
                    padding: 8
                    elide: Text.ElideMiddle
                    background: Rectangle { border.color: "#BDBDBD"; border.width: 1 }
                }
                ToolButton {
                    icon.source: "qrc:/qt/qml/Tarvio/assets/images/icons/copy.svg"
                    onClicked: page.controller.copyKey()
                }
            }

            Button {
                Layout.alignment: Qt.AlignRight
                flat: true
                text: qsTr("已拥有登录密钥?")
                font.pixelSize: 14
                palette.buttonText: "#1E88E5"
                onClicked: page.controller.openSignIn()
            }
        }
    }
}
