import QtQuick
import QtQuick.Controls
import Tarvio.Toolkit

// The transient notification at the top of the window, in its overlay above every drawer and
// dialog.
Pane {
    id: bar
    objectName: "notificationBar"
    parent: Overlay.overlay
    anchors.top: parent.top
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.topMargin: Notifier.visible ? 12 : -height - 12
    width: Math.min(parent.width - 24, 440)
    z: 1000
    padding: 14
    opacity: Notifier.visible ? 1 : 0
    visible: opacity > 0
    Behavior on anchors.topMargin { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 180 } }

    background: Rectangle {
        radius: 10
        color: "#F2303034"
    }

    Column {
        width: parent.width
        spacing: 4
        Label {
            width: parent.width
            text: Notifier.title
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            elide: Text.ElideRight
        }
        Label {
            width: parent.width
            text: Notifier.message
            textFormat: Text.PlainText
            color: "#E6FFFFFF"
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
    }

    TapHandler { onTapped: Notifier.dismiss() }
}
