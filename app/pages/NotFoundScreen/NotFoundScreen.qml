import QtQuick
import QtQuick.Controls
import Tarvio

Page {
    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: "NotFoundScreen"
            font.pixelSize: 18
        }
    }
    ItemDelegate {
        width: parent.width
        text: "Back"
        onClicked: Router.replaceAll("/search")
    }
}
