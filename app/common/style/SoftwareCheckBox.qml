import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material
// Loaded in place of a Material file, so its own folder is not implied.
import "qrc:/qt/qml/Tarvio/common/style"
import QtQuick.Controls.Material.impl

// Material's check box for the software renderer: its feedback is a round tint behind its box,
// see SoftwareFeedback.
T.CheckBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    spacing: 8
    padding: 8
    verticalPadding: padding + 7

    indicator: CheckIndicator {
        x: !control.text ? control.leftPadding + (control.availableWidth - width) / 2
                         : control.mirrored ? control.width - width - control.rightPadding
                                            : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        control: control

        SoftwareFeedback {
            anchors.centerIn: parent
            z: -1
            width: 28
            height: 28
            radius: 14
            control: control
            color: control.checked ? control.Material.highlightedRippleColor
                                   : control.Material.rippleColor
        }
    }

    contentItem: SoftwareIndicatorLabel {
        button: control
    }
}
