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

    // Closing winds the downloads down first, then ends the application.
    onClosing: close => {
        close.accepted = false
        AppExit.quit()
    }

    RouterView {
        objectName: "routerView"
        anchors.fill: parent
        focus: true
    }

    NotificationBar {}
    DialogHost {}
}
