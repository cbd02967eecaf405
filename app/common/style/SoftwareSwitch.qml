import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material
// Loaded in place of a Material file, so its own folder is not implied.
import "qrc:/qt/qml/Tarvio/common/style"
import QtQuick.Controls.Material.impl

// Material's switch for the software renderer: its feedback is a round tint around its handle,
// see SoftwareFeedback.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 8
    spacing: 8

    indicator: SwitchIndicator {
        x: !control.text ? control.leftPadding + (control.availableWidth - width) / 2
                         : control.mirrored ? control.width - width - control.rightPadding
                                            : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        control: control

        SoftwareFeedback {
            x: parent.handle.x + (parent.handle.width - width) / 2
            y: parent.handle.y + (parent.handle.height - height) / 2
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
