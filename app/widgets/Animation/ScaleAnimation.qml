import QtQuick
import Tarvio

// Pulses its content: scaled around its centre by the state's value.
Item {
    id: root
    default property alias content: holder.data
    property alias totalRepeatCount: pulse.totalRepeatCount
    property alias duration: pulse.duration
    property alias delay: pulse.delay
    property alias beginScale: pulse.beginScale
    property alias endScale: pulse.endScale
    property bool autoPlay: false
    readonly property StateAnimationState animationState: pulse

    function play() { pulse.play() }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    StateAnimationState { id: pulse }

    Item {
        id: holder
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: pulse.value
    }

    Component.onCompleted: if (autoPlay) pulse.play()
}
