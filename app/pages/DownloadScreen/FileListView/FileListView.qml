import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// The resource's files as a tree with check boxes; folders open and close by their arrow.
ListView {
    id: tree
    readonly property color textColor: Theme.textSecondary

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
    // qmllint disable unqualified
    delegate: ItemDelegate {
        id: item
        required property int index
        required property string name
        required property string sizeText
        required property int level
        required property bool folder
        required property int checkState
        required property bool expanded
        required property string glyph
        width: ListView.view.width
        height: 40
        padding: 0
        leftPadding: 4 + level * 20
        Accessible.name: name
        onClicked: if (folder) tree.model.toggleExpanded(index)

        contentItem: RowLayout {
            spacing: 4
            ToolButton {
                Layout.preferredWidth: 24
                visible: item.folder
                text: item.expanded ? "\u25BE" : "\u25B8"
                Accessible.name: item.name
                onClicked: tree.model.toggleExpanded(item.index)
            }
            Item {
                Layout.preferredWidth: 24
                visible: !item.folder
            }
            CheckBox {
                tristate: true
                checkState: item.checkState
                Accessible.name: item.name
                // The model decides the new state from the whole subtree.
                nextCheckState: function () { return item.checkState }
                onClicked: tree.model.toggleChecked(item.index)
            }
            Label {
                text: item.glyph
                font.family: Theme.iconFont
                font.pixelSize: 18
                color: item.folder ? Theme.accentLight : tree.textColor
            }
            Label {
                Layout.fillWidth: true
                text: item.name
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: tree.textColor
            }
            Label {
                Layout.rightMargin: 8
                Layout.maximumWidth: 90
                text: item.sizeText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: tree.textColor
            }
        }
    }
    // qmllint enable unqualified
}
