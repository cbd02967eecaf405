import QtQuick
import QtQuick.Controls

// A filled text box 300 x 44, 15 below whatever precedes it.
Item {
    id: form
    property alias text: field.text
    property string hint
    property bool obscure: false
    property int keyboardType: Qt.ImhNone
    signal textEdited()
    signal accepted()

    function takeFocus() { field.forceActiveFocus() }

    implicitWidth: 300
    implicitHeight: 44 + 15

    Rectangle {
        y: 15
        width: 300
        height: 44
        radius: 6
        color: "#F5F5F5"

        TextField {
            id: field
            anchors.fill: parent
            background: null
            leftPadding: 20
            topPadding: 2
            rightPadding: 0
            bottomPadding: 9
            color: "#2D2D2F"
            font.family: "Avenir"
            font.pixelSize: 18
            placeholderText: form.hint
            echoMode: form.obscure ? TextInput.Password : TextInput.Normal
            inputMethodHints: form.keyboardType | Qt.ImhNoPredictiveText
            onTextEdited: form.textEdited()
            onAccepted: form.accepted()
        }
    }
}
