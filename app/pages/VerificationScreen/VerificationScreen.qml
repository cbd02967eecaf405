import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// Takes the six-digit code from the mail; another mail can be asked for once a minute.
Page {
    id: page
    required property VerificationController controller

    // Fades in while sliding down, after `delay` ms.
    component Entrance: Item {
        id: block
        property int delay: 0
        default property alias content: holder.data
        implicitWidth: holder.childrenRect.width
        implicitHeight: holder.childrenRect.height
        Item {
            id: holder
            width: block.width
            height: block.height
            opacity: 0
            y: -20
        }
        SequentialAnimation {
            running: true
            PauseAnimation { duration: block.delay }
            ParallelAnimation {
                NumberAnimation { target: holder; property: "opacity"; to: 1; duration: 400 }
                NumberAnimation {
                    target: holder
                    property: "y"
                    to: 0
                    duration: 400
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(scroll.availableWidth - 2 * Theme.accounts.pageMargin, 480)
            x: (scroll.availableWidth - width) / 2
            height: Math.max(implicitHeight, scroll.availableHeight)
            spacing: 16

            Item { Layout.fillHeight: true }
            Entrance {
                Layout.alignment: Qt.AlignHCenter
                Rectangle {
                    width: 200
                    height: 200
                    radius: 100
                    color: Theme.accounts.placeholder
                    Image {
                        anchors.centerIn: parent
                        width: 150
                        height: 150
                        rotation: 10
                        source: Theme.accounts.images + "email.png"
                    }
                }
            }
            Entrance {
                delay: 500
                Layout.alignment: Qt.AlignHCenter
                Label {
                    text: qsTr("Vertification")
                    font.pixelSize: 30
                    font.bold: true
                }
            }
            Entrance {
                delay: 600
                Layout.fillWidth: true
                Label {
                    width: parent.width
                    text: qsTr("Please enter the 6 digit code sent to your email")
                    color: Theme.accounts.mutedText
                    font.pixelSize: 16
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            Entrance {
                delay: 700
                Layout.alignment: Qt.AlignHCenter
                CodeEntry {
                    objectName: "codeEntry"
                    onCompleted: code => page.controller.onCompleted(code)
                    onEditingChanged: page.controller.onEditing(editing)
                }
            }
            Entrance {
                delay: 800
                Layout.alignment: Qt.AlignHCenter
                RowLayout {
                    Label {
                        text: qsTr("Didn't receive the code?")
                        color: Theme.accounts.mutedText
                    }
                    Button {
                        flat: true
                        text: page.controller.waiting
                              ? qsTr("in ") + page.controller.countdown + "s"
                              : qsTr("Resend")
                        onClicked: page.controller.startReSend(page.controller.email)
                    }
                }
            }
            Entrance {
                delay: 800
                Layout.alignment: Qt.AlignHCenter
                Button {
                    id: verify
                    objectName: "verifyButton"
                    width: Math.max(200, implicitWidth)
                    height: Math.max(50, implicitHeight)
                    text: page.controller.verified ? "✓" : qsTr("Verify")
                    Accessible.name: page.controller.verified ? qsTr("Verify") + " ✓" : text
                    onClicked: page.controller.startVerify()
                    background: Rectangle {
                        radius: Theme.accounts.radius
                        color: page.controller.complete ? Theme.accounts.accent : Theme.accounts.inactive
                        opacity: verify.down ? 0.85 : 1
                    }
                    contentItem: Label {
                        text: verify.text
                        color: Theme.accounts.textOnDark
                        font.pixelSize: page.controller.verified ? 24 : 17
                        font.bold: true
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
    }

    BackButton {
        x: 8
        y: 8
    }
}
