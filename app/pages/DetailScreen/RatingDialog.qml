pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// Five stars to choose from; "确定" sends the choice and closes.
Dialog {
    id: dialog
    required property DetailController controller

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 40 : 320, 340)
    height: 280
    padding: 20
    background: Rectangle {
        radius: 10
        color: Theme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            text: qsTr("评分")
            font.pixelSize: 26
            color: Theme.text
        }
        Row {
            Layout.topMargin: 20
            Layout.alignment: Qt.AlignHCenter
            Repeater {
                model: 5
                ToolButton {
                    id: star
                    required property int index
                    objectName: "ratingStar" + (index + 1)
                    text: Theme.glyphStar
                    font.family: Theme.iconFont
                    font.pixelSize: 30
                    contentItem: Label {
                        text: star.text
                        font: star.font
                        color: star.index < dialog.controller.selectedRating ? Theme.orange : Theme.grey
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    Accessible.name: Translation.fillArgs(qsTr("您的评分:%s"), [index + 1])
                    onClicked: dialog.controller.selectedRating = index + 1
                }
            }
        }
        Label {
            Layout.topMargin: 30
            Layout.alignment: Qt.AlignHCenter
            text: dialog.controller.selectedRating !== 0
                  ? Translation.fillArgs(qsTr("您的评分:%s"), [dialog.controller.selectedRating]) : ""
            font.pixelSize: 20
            color: Theme.text
        }
        Button {
            objectName: "confirmRating"
            Layout.topMargin: 10
            Layout.fillWidth: true
            text: qsTr("确定")
            font.pixelSize: 14
            Material.background: dialog.controller.selectedRating !== 0 ? Theme.lightGreen : Theme.grey
            Material.foreground: "white"
            onClicked: {
                dialog.controller.confirmRating()
                dialog.close()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
