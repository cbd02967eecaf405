import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Material

// The text beside a check box's or a switch's indicator, as Material sets it.
Text {
    required property T.AbstractButton button

    leftPadding: button.indicator && !button.mirrored ? button.indicator.width + button.spacing : 0
    rightPadding: button.indicator && button.mirrored ? button.indicator.width + button.spacing : 0
    text: button.text
    font: button.font
    color: button.enabled ? button.Material.foreground : button.Material.hintTextColor
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
}
