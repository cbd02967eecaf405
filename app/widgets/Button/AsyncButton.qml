import QtQuick
import QtQuick.Controls

// A raised button that shows a small spinner instead of its content while loading.
Button {
    id: control
    property bool loading: false
    property var tapAction: null
    property int spinnerSize: 15
    // What the button shows when it is not loading; its text by default.
    property Component child: Label {
        text: control.text
        font: control.font
        color: control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    enabled: !loading && tapAction !== null
    onClicked: tapAction()

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: Math.max(content.implicitHeight, control.spinnerSize)
        BusyIndicator {
            anchors.centerIn: parent
            width: control.spinnerSize
            height: control.spinnerSize
            padding: 0
            running: control.loading
            visible: control.loading
        }
        Loader {
            id: content
            anchors.fill: parent
            sourceComponent: control.child
            visible: !control.loading
        }
    }
}
