import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// A secret field: a lock before the text, the text obscured with "•", "done" to finish.
RowLayout {
    id: field
    property alias text: input.text
    property string hint
    signal textEdited()

    spacing: 10

    Image {
        Layout.preferredWidth: 20
        Layout.preferredHeight: 20
        source: Theme.accounts.images + "icons/lock.svg"
        sourceSize.width: 40
        sourceSize.height: 40
    }
    TextField {
        id: input
        Layout.fillWidth: true
        placeholderText: field.hint
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
        EnterKey.type: Qt.EnterKeyDone
        onTextEdited: field.textEdited()
    }
}
