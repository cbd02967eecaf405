pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tarvio

// The resource's files, one line each, or what the page knows of them so far.
Rectangle {
    id: area
    required property DetailController controller

    color: Theme.fileArea

    Label {
        objectName: "fileListStatus"
        anchors.centerIn: parent
        visible: list.count === 0
        text: area.controller.fileListStatus + "..."
        textFormat: Text.PlainText
        color: Theme.grey
        font.pixelSize: 22
    }

    ListView {
        id: list
        objectName: "fileList"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        visible: count > 0
        model: area.controller.files
        ScrollBar.vertical: ScrollBar {}
        delegate: Label {
            required property string name
            required property string sizeText
            width: ListView.view.width
            text: name + "  --  " + sizeText
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: "black"
            font.pixelSize: 16
            bottomPadding: 4
        }
    }
}
