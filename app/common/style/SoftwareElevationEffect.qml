import QtQuick

// Material's elevation shadow for the software renderer, which draws no shader effects: a few
// translucent rounded rectangles below the control, then the control itself. It takes the
// properties Material's controls set on their layer effect.
Item {
    id: effect

    property var source
    property int elevation: 0
    property bool fullWidth: false
    property bool fullHeight: false
    readonly property Item sourceItem: effect.source ? effect.source.sourceItem : null
    // Duck-typed like Material's own, through the untyped source: a rounded background's radius.
    readonly property real cornerRadius: effect.source && effect.source.sourceItem
                                         ? (effect.source.sourceItem.radius || 0) : 0
    readonly property real depth: Math.min(effect.elevation, 12)

    // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
    // qmllint disable unqualified
    Repeater {
        model: effect.depth > 0 ? 3 : 0
        Rectangle {
            required property int index
            readonly property real grow: effect.depth * (index + 1) / 4
            x: -grow - (effect.fullWidth ? effect.depth : 0)
            y: -grow + effect.depth / 3
            width: effect.width + 2 * (grow + (effect.fullWidth ? effect.depth : 0))
            height: effect.height + 2 * grow + (effect.fullHeight ? 2 * effect.depth : 0)
            radius: effect.cornerRadius + grow
            color: Qt.rgba(0, 0, 0, 0.07 - 0.02 * index)
        }
    }
    // qmllint enable unqualified

    ShaderEffectSource {
        anchors.fill: parent
        sourceItem: effect.sourceItem
    }
}
