import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// The bottom bar of the main pages: search, downloads, me.
ToolBar {
    id: bar
    property int selectedPosition: 0

    readonly property color selectedColor: "#FF80AB"
    readonly property var items: [
        { icon: "search", label: qsTr("搜索") },
        { icon: "download", label: qsTr("下载") },
        { icon: "person", label: qsTr("我的") }
    ]

    RowLayout {
        anchors.fill: parent
        spacing: 0
        // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
        // qmllint disable unqualified
        Repeater {
            model: bar.items
            ToolButton {
                required property int index
                required property var modelData
                readonly property bool selected: index === bar.selectedPosition
                Layout.fillWidth: true
                Layout.fillHeight: true
                display: AbstractButton.TextUnderIcon
                text: modelData.label
                icon.source: "qrc:/qt/qml/Tarvio/assets/images/icons/" + modelData.icon + ".svg"
                icon.width: selected ? 30 : 24
                icon.height: selected ? 30 : 24
                icon.color: selected ? bar.selectedColor : "#757575"
                palette.buttonText: selected ? bar.selectedColor : "#757575"
                onClicked: CommonNavigation.select(index)
            }
        }
        // qmllint enable unqualified
    }
}
