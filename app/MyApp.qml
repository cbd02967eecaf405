import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvio

// The one window; start-up sizes, centres and shows it, then mounts the page stack.
ApplicationWindow {
    id: window
    width: 480
    height: 800
    visible: false
    title: "tarvio"
    // Fields, check boxes, dialog buttons and progress take the client's blue, on every page.
    Material.accent: Theme.accent
    // Right-to-left languages mirror every page, popup and drawer of the window.
    LayoutMirroring.enabled: Translation.rightToLeft
    LayoutMirroring.childrenInherit: true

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

    WindowKeys { window: window }
    KeyboardFocus {
        id: keyboardFocus
        window: window
    }
    FocusFrame { target: keyboardFocus.marked }
}
