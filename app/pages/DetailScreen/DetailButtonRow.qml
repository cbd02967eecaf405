import QtQuick
import QtQuick.Layouts
import Tarvio

// Copy and download, or a placeholder while the detail is on its way.
Item {
    id: row
    required property DetailController controller

    readonly property color downloadColor:
        controller.downloadState === DetailController.HasTask ? Theme.grey
        : controller.downloadState === DetailController.Ready ? Theme.lightBlue300
        : Theme.pinkAccent

    Rectangle {
        id: skeleton
        objectName: "skeleton"
        anchors.fill: parent
        visible: row.controller.isLoading
        radius: 10
        color: Theme.grey200
        SequentialAnimation on opacity {
            running: skeleton.visible
            loops: Animation.Infinite
            NumberAnimation { from: 1; to: 0.4; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 0.4; to: 1; duration: 700; easing.type: Easing.InOutQuad }
        }
    }

    Flickable {
        anchors.fill: parent
        visible: !row.controller.isLoading
        contentWidth: buttons.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        RowLayout {
            id: buttons
            height: parent.height
            spacing: 10
            DetailIconButton {
                objectName: "copyButton"
                Layout.fillHeight: true
                visible: row.controller.infoHash.length > 0
                glyph: Theme.glyphCopy
                label: qsTr("复制")
                onClicked: row.controller.copyMagnet(row.controller.infoHash)
            }
            DetailIconButton {
                objectName: "downloadButton"
                Layout.fillHeight: true
                glyph: Theme.glyphDownload
                label: row.controller.downloadState === DetailController.HasTask
                       ? qsTr("下载中,点击查看") : qsTr("下载")
                tint: row.downloadColor
                onClicked: row.controller.onDownloadPressed()
            }
        }
    }
}
