import QtQuick
import QtQuick.Controls

// A raised button that shows a small spinner instead of its content while loading.
Button {
    id: control
    property bool loading: false
    property var tapAction: null
    property int spinnerSize: 15
    // What the button shows when it is not loading; its text by default.
    // qmllint disable unqualified
    property Component child: Label {
        text: control.text
        font: control.font
        color: control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    // qmllint enable unqualified

    enabled: !loading && tapAction !== null
    onClicked: control.tapAction.call(control)

    // The content keeps its size while hidden, so the button does not jump when loading.
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             Math.max(implicitContentHeight, spinnerSize) + topPadding + bottomPadding)
    contentItem: Loader {
        sourceComponent: control.child
        visible: !control.loading
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: control.spinnerSize
        height: control.spinnerSize
        padding: 0
        running: control.loading
        visible: control.loading
    }
}
