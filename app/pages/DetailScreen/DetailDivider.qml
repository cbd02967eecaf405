import QtQuick
import Tarvio

// A thin grey line between the parts of the detail page.
Item {
    implicitHeight: 2
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
