import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// Asks for the account's e-mail address, then for the new password and the mailed code.
Page {
    id: page
    required property ForgotPasswordController controller

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 2 * Theme.accounts.pageMargin, 480)
            x: (scroll.availableWidth - width) / 2
            height: Math.max(implicitHeight, scroll.availableHeight)
            spacing: 12

            Item { Layout.fillHeight: true }
            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: page.height * 0.3
                Layout.preferredWidth: page.height * 0.3
                fillMode: Image.PreserveAspectFit
                source: Theme.accounts.images + "lock.png"
            }
            Item { Layout.fillHeight: true }
            Label {
                Layout.fillWidth: true
                text: qsTr("Forgot\nPassword ?")
                font.pixelSize: Theme.accounts.headlineSize
                font.bold: true
                horizontalAlignment: Text.AlignLeft
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Don't worry! Please enter the email address associated with your account.")
                color: Theme.accounts.mutedText
                font.pixelSize: Theme.accounts.hintSize
                wrapMode: Text.Wrap
            }
            Item { Layout.fillHeight: true }
            EmailTextField {
                Layout.fillWidth: true
                text: page.controller.email
                onTextEdited: page.controller.email = text
            }
            PasswordTextField {
                Layout.fillWidth: true
                visible: page.controller.resetStage
                hint: qsTr("新密码")
                onTextEdited: page.controller.newPassword = text
            }
            PasswordTextField {
                Layout.fillWidth: true
                visible: page.controller.resetStage
                hint: qsTr("确认密码")
                onTextEdited: page.controller.confirmPassword = text
            }
            PasswordTextField {
                Layout.fillWidth: true
                visible: page.controller.resetStage
                hint: qsTr("验证码")
                onTextEdited: page.controller.code = text
            }
            Item { Layout.fillHeight: true }
            SubmitButton {
                Layout.fillWidth: true
                Layout.preferredHeight: 50
                label: page.controller.content
                loading: page.controller.loading
                tapAction: () => page.controller.submit()
            }
            Item { Layout.fillHeight: true }
        }
    }

    BackButton {
        x: 8
        y: 8
    }
}
