import QtQuick
import QtMultimedia
import Tarvio

// The camera's picture with a moving scan line over the inner 0.8 of it.
Item {
    id: view
    required property ScanQRCodeController controller

    CaptureSession {
        camera: Camera { active: true }
        videoOutput: output
    }
    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectCrop
    }
    // The decoder comes from the QR library through the controller, which hears its codes.
    Binding {
        target: view.controller.frameScanner
        property: "videoSink"
        value: output.videoSink
    }
    Binding {
        target: view.controller.frameScanner
        property: "active"
        value: !view.controller.scanner.paused
    }
    Item {
        id: area
        anchors.centerIn: parent
        width: parent.width * 0.8
        height: parent.height * 0.8
        Rectangle {
            width: parent.width
            height: 2
            color: Theme.accounts.scanLine
            NumberAnimation on y {
                from: 0
                to: area.height
                duration: 2000
                loops: Animation.Infinite
                running: !view.controller.scanner.paused
            }
        }
    }
}
