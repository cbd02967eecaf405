import QtQuick
import QtQuick.Controls
import Tarvio.Toolkit

// Base of the dialogs opened through Dialogs: finish(result) hands the result back; closing
// it any other way hands back nothing.
Dialog {
    id: dialog
    property int dialogId: 0
    property bool finished: false

    function finish(result) {
        if (finished)
            return
        finished = true
        Dialogs.close(dialogId, result)
        close()
    }

    modal: true
    // Tab, Enter and Esc go to the dialog, not to the page behind it.
    focus: true
    anchors.centerIn: parent
    onClosed: finish(undefined)
}
