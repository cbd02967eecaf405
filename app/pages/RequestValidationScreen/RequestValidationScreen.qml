import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// An e-mail field and a button that would ask for a one-time code.
Page {
    id: page
    required property RequestValidationController controller

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 2 * Theme.accounts.pageMargin, 480)
            x: (scroll.availableWidth - width) / 2
            height: Math.max(implicitHeight, scroll.availableHeight)
            spacing: 24

            Item { Layout.fillHeight: true }
            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(280, parent.width)
                Layout.preferredHeight: width * 220 / 280
                fillMode: Image.PreserveAspectFit
                source: Theme.accounts.images + "get-validation.png"
            }
            ColumnLayout {
                id: form
                Layout.fillWidth: true
                spacing: 24
                opacity: 0
                transform: Translate { id: slide; y: -20 }
                SequentialAnimation {
                    running: true
                    PauseAnimation { duration: 800 }
                    ParallelAnimation {
                        NumberAnimation { target: form; property: "opacity"; to: 1; duration: 400 }
                        NumberAnimation { target: slide; property: "y"; to: 0; duration: 400 }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.accounts.fieldHeight
                    radius: Theme.accounts.radius
                    color: Theme.surface
                    border.color: Theme.accounts.faintBorder
                    TextField {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        background: null
                        placeholderText: "Email"
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        onTextEdited: page.controller.printText(text)
                    }
                }
                AsyncButton {
                    id: request
                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.accounts.fieldHeight
                    text: qsTr("Request OTP")
                    loading: page.controller.loading
                    tapAction: () => {}
                    palette.buttonText: Theme.accounts.textOnDark
                    background: Rectangle {
                        radius: Theme.accounts.radius
                        color: Theme.accounts.dark
                        opacity: request.down ? 0.85 : 1
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }
}
