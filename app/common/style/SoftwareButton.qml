import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.impl
import QtQuick.Controls.Material
// Loaded in place of a Material file, so its own folder is not implied.
import "qrc:/qt/qml/Tarvio/common/style"
import QtQuick.Controls.Material.impl

// Material's button for the software renderer: its feedback is a tint inside its background, see
// SoftwareFeedback. Its shadow is Material's elevation effect, itself replaced there.
T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topInset: 6
    bottomInset: 6
    padding: 12
    horizontalPadding: padding - 4
    spacing: 6
    icon.width: 24
    icon.height: 24
    // The label's colour, and the icon's unless a caller gives it another.
    readonly property color stateColor: !enabled ? Material.hintTextColor
                                        : flat && highlighted ? Material.accentColor
                                        : highlighted ? Material.primaryHighlightedTextColor
                                                      : Material.foreground
    icon.color: stateColor

    Material.elevation: flat ? (down || (enabled && hovered) ? 2 : 0) : (down ? 8 : 2)
    Material.background: flat ? "transparent" : undefined

    contentItem: IconLabel {
        spacing: control.spacing
        mirrored: control.mirrored
        display: control.display
        icon: control.icon
        text: control.text
        font: control.font
        color: control.stateColor
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: control.Material.buttonHeight
        radius: 2
        color: !control.enabled ? control.Material.buttonDisabledColor
                                : !control.highlighted ? control.Material.buttonColor
                                : control.checked ? control.Material.highlightedCheckedButtonColor
                                                  : control.Material.highlightedButtonColor

        // A checkable button's mark along its bottom edge.
        Rectangle {
            y: parent.height - 2
            width: parent.width
            height: 2
            visible: control.checkable && (!control.highlighted || control.flat)
            color: control.checked && control.enabled ? control.Material.accentColor
                                                      : control.Material.secondaryTextColor
        }

        // No shadow for a transparent (flat) button.
        layer.enabled: control.enabled && control.Material.buttonColor.a > 0
        // The effect is a component of its own; the linter sees no bound scope in it before 6.5.
        // qmllint disable unqualified
        layer.effect: ElevationEffect {
            elevation: control.Material.elevation
        }
        // qmllint enable unqualified

        SoftwareFeedback {
            anchors.fill: parent
            radius: parent.radius
            control: control
            color: control.flat && control.highlighted ? control.Material.highlightedRippleColor
                                                       : control.Material.rippleColor
        }
    }
}
