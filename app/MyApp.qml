import QtQuick
import QtQuick.Controls
import Tarvio

// The one window; start-up sizes, centres and shows it, then mounts the page stack.
ApplicationWindow {
    id: window
    width: 480
    height: 800
    visible: false
    title: "tarvio"

    RouterView {
        objectName: "routerView"
        anchors.fill: parent
        focus: true
    }

    NotificationBar {}
    DialogHost {}
}
