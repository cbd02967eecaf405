import QtQuick
import QtQuick.Controls
import Tarvio

// A row of digit cells over one hidden input: the cells show what is typed, one digit each.
Item {
    id: entry
    property int length: 6
    readonly property string code: input.text
    // True while some cell is still empty.
    readonly property bool editing: input.text.length < length
    // Emitted each time the last empty cell is filled.
    signal completed(string code)

    implicitWidth: cells.implicitWidth
    implicitHeight: Theme.accounts.codeCellSize

    TextInput {
        id: input
        anchors.fill: parent
        opacity: 0
        maximumLength: entry.length
        inputMethodHints: Qt.ImhDigitsOnly
        validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
        Accessible.name: qsTr("验证码")
        onTextChanged: if (text.length === entry.length) entry.completed(text)
    }

    Row {
        id: cells
        anchors.centerIn: parent
        spacing: 8
        // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
        // qmllint disable unqualified
        Repeater {
            model: entry.length
            Rectangle {
                required property int index
                width: Theme.accounts.codeCellSize
                height: Theme.accounts.codeCellSize
                radius: Theme.accounts.radius
                border.width: input.activeFocus && index === input.text.length ? 2 : 1
                border.color: index < input.text.length ? Theme.accounts.accent : Theme.accounts.inactive
                Label {
                    anchors.centerIn: parent
                    text: input.text.charAt(parent.index)
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                }
            }
        }
        // qmllint enable unqualified
    }

    MouseArea {
        anchors.fill: parent
        onClicked: input.forceActiveFocus()
    }
}
