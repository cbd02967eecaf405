import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material
// Loaded in place of a Material file, so its own folder is not implied.
import "qrc:/qt/qml/Tarvio/common/style"

// Material's tool button for the software renderer: its feedback is a round tint inside the
// button (a tint of its whole width when its label is wider than tall), see SoftwareFeedback.
T.ToolButton {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 6
    icon.width: 24
    icon.height: 24
    // The label's colour, and the icon's unless a caller gives it another.
    readonly property color stateColor: !enabled ? Material.hintTextColor
                                        : checked || highlighted ? Material.accent
                                                                 : Material.foreground
    icon.color: stateColor

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.stateColor
    }

    background: Item {
        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget

        SoftwareFeedback {
            readonly property bool round: control.contentItem.width <= control.contentItem.height
            readonly property real side: Math.min(parent.width, parent.height)

            anchors.centerIn: parent
            width: round ? side : parent.width
            height: round ? side : parent.height
            radius: round ? side / 2 : 0
            control: control
            color: control.Material.rippleColor
        }
    }
}
