import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// Reads a login key from a QR code: the camera's view when there is a camera, and a picture.
Page {
    id: page
    required property ScanQRCodeController controller

    header: ToolBar {
        background: null
        BackButton {}
    }

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 250
        spacing: 0

        Item { Layout.preferredHeight: Math.min(200, page.height * 0.2) }
        Loader {
            objectName: "scanArea"
            Layout.preferredWidth: 250
            Layout.preferredHeight: 250
            sourceComponent: page.controller.hasCamera ? cameraView : noCamera
        }
        Item { Layout.preferredHeight: Math.min(130, page.height * 0.12) }
        RoundButton {
            Layout.alignment: Qt.AlignRight
            implicitWidth: 56
            implicitHeight: 56
            icon.source: Theme.accounts.images + "icons/photo.svg"
            icon.width: 30
            icon.height: 30
            icon.color: Theme.accounts.textOnDark
            Accessible.name: qsTr("从相册选择")
            onClicked: page.controller.pickImage()
            background: Rectangle {
                radius: width / 2
                color: Theme.accounts.translucentGrey
            }
        }
    }

    // The component reads the page's ids; the linter sees no bound scope before Qt 6.5.
    // qmllint disable unqualified
    Component {
        id: cameraView
        CameraScanView { controller: page.controller }
    }
    // qmllint enable unqualified
    Component {
        id: noCamera
        Rectangle {
            color: Theme.accounts.placeholder
            radius: Theme.accounts.radius
            Label {
                anchors.centerIn: parent
                width: parent.width - 24
                text: qsTr("未检测到摄像头")
                color: Theme.accounts.mutedText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
