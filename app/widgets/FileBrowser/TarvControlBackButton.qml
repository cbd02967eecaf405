import QtQuick

// Wraps a page and turns this desktop's back gestures (Esc, Alt+Left, the mouse's back
// button) into one back request for the page to answer.
Item {
    id: wrapper
    default property alias content: holder.data
    signal backRequested()

    Item {
        id: holder
        anchors.fill: parent
    }

    Shortcut {
        sequences: ["Esc", "Alt+Left"]
        enabled: wrapper.visible
        onActivated: wrapper.backRequested()
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: wrapper.backRequested()
    }
}
