import QtQuick
import QtQuick.Controls
import Tarvio

ApplicationWindow {
    id: window
    width: 480
    height: 800
    title: "tarvio"

    RouterView {
        id: routerView
        anchors.fill: parent
        focus: true
    }

    NotificationBar {}
    DialogHost {}
}
