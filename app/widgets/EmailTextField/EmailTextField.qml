import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// An e-mail address field: an at-sign before the text, an e-mail keyboard, "done" to finish.
RowLayout {
    id: field
    property alias text: input.text
    signal textEdited()

    spacing: 10

    Label {
        text: "@"
        font.pixelSize: 20
        color: Theme.accounts.mutedText
    }
    TextField {
        id: input
        Layout.fillWidth: true
        placeholderText: "Your Email"
        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        EnterKey.type: Qt.EnterKeyDone
        onTextEdited: field.textEdited()
    }
}
