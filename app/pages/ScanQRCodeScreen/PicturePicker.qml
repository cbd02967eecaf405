import QtQuick
import QtQuick.Dialogs
import Tarvio

// The system's file dialog for one picture, started in `folder`; hands back the chosen file's
// URL, or nothing when cancelled.
Item {
    id: picker
    property int dialogId: 0
    property url folder
    signal closed()

    function open() {
        if (Dialogs.openPicker(fileDialog))
            return
        Dialogs.close(picker.dialogId, undefined)
        picker.closed()
    }

    FileDialog {
        id: fileDialog
        objectName: "pictureDialog"
        currentFolder: picker.folder
        fileMode: FileDialog.OpenFile
        nameFilters: [qsTr("图片") + " (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"]
        onAccepted: {
            Dialogs.close(picker.dialogId, selectedFile)
            picker.closed()
        }
        onRejected: {
            Dialogs.close(picker.dialogId, undefined)
            picker.closed()
        }
    }
}
