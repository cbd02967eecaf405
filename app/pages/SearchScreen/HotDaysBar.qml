pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tarvio

// The time spans of the hot list.
RowLayout {
    id: bar
    required property SearchScreenController controller
    readonly property var spans: [
        { label: qsTr("一天内"), days: 1 },
        { label: qsTr("三天内"), days: 3 },
        { label: qsTr("一周内"), days: 7 },
        { label: qsTr("一个月内"), days: 30 }
    ]

    implicitHeight: Theme.entryHeight
    spacing: 0
    Repeater {
        model: bar.spans
        Button {
            required property var modelData
            Layout.fillWidth: true
            id: span
            flat: true
            text: modelData.label
            onClicked: bar.controller.onHotPress(modelData.days)
            // Longer labels (English at 480 px) take a second line instead of being cut.
            contentItem: Label {
                text: span.text
                font: span.font
                color: span.Material.foreground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
}
