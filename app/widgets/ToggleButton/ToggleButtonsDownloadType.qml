import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarvio

// The chip bar over the task list: one chip per filter, each with its live count.
Rectangle {
    id: bar
    required property DownloadController controller
    readonly property var labels: [qsTr("全部"), qsTr("下载中"), qsTr("已完成"), qsTr("已删除")]
    readonly property bool overflows: chips.implicitWidth > width - 8

    implicitHeight: 44
    radius: Theme.chipRadius
    color: Theme.chipBar

    Flickable {
        id: strip
        objectName: "chipStrip"
        anchors.fill: parent
        anchors.margins: 4
        // Room for the arrows, so that they cover no chip.
        anchors.leftMargin: 4 + (bar.overflows ? leftArrow.width : 0)
        anchors.rightMargin: 4 + (bar.overflows ? rightArrow.width : 0)
        contentWidth: chips.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        Row {
            id: chips
            height: parent.height
            spacing: 4
            // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
            // qmllint disable unqualified
            Repeater {
                model: bar.labels
                AbstractButton {
                    id: chip
                    required property int index
                    required property string modelData
                    readonly property bool selected: bar.controller.toggleIndex === index
                    readonly property int count: bar.controller.chip(index).count
                    height: chips.height
                    padding: 8
                    text: modelData
                    Accessible.name: modelData + " " + count
                    onClicked: bar.controller.OnToggleChanged(index)
                    background: Rectangle {
                        radius: Theme.chipRadius
                        color: chip.selected ? Theme.accentTranslucent : Theme.chipIdle
                    }
                    contentItem: Row {
                        spacing: 4
                        AdjustableText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: chip.modelData
                            minWidth: 50
                            maxWidth: 80
                            // The strip scrolls: a long word keeps a readable size.
                            minScale: 0.8
                            color: chip.selected ? Theme.accentDark : Theme.textSecondary
                            font.pixelSize: 20
                            font.bold: chip.selected
                        }
                        Label {
                            objectName: "chipCount"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(24, implicitWidth)
                            height: 24
                            leftPadding: 5
                            rightPadding: 5
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: chip.count
                            color: "white"
                            font.pixelSize: Theme.textSmall
                            background: Rectangle {
                                radius: Theme.badgeRadius
                                color: chip.selected ? Theme.accentDark : Theme.badgeIdle
                            }
                        }
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // At a narrow window the chips run past the bar: an arrow on each side, beside the chips,
    // brings the chips of its side into view while there are more.
    component EdgeArrow: ToolButton {
        anchors.verticalCenter: parent.verticalCenter
        width: 28
        height: parent.height
        font.family: Theme.iconFont
        font.pixelSize: 14
        Material.foreground: Theme.textSecondary
        background: Rectangle {
            radius: Theme.chipRadius
            color: Theme.chipBar
        }
    }
    EdgeArrow {
        id: leftArrow
        anchors.left: parent.left
        visible: bar.overflows
        enabled: strip.contentX > 1
        text: Theme.glyphChevronLeft
        Accessible.name: bar.labels[0]
        onClicked: strip.contentX = 0
    }
    EdgeArrow {
        id: rightArrow
        anchors.right: parent.right
        visible: bar.overflows
        enabled: strip.contentX + strip.width < strip.contentWidth - 1
        text: Theme.glyphChevronRight
        Accessible.name: bar.labels[bar.labels.length - 1]
        onClicked: strip.contentX = strip.contentWidth - strip.width
    }
}
