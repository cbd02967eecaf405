import QtQuick
import Tarvio.Toolkit

// Creates the dialogs controllers ask for; each dialog calls Dialogs.close(dialogId, result).
Item {
    id: host
    anchors.fill: parent

    Connections {
        target: Dialogs
        function onOpenRequested(id, page, properties) {
            const component = Qt.createComponent(page)
            if (component.status !== Component.Ready) {
                Dialogs.loadFailed(id, component.errorString())
                return
            }
            const dialog = component.createObject(host, properties)
            if (!dialog) {
                Dialogs.loadFailed(id, component.errorString())
                return
            }
            dialog.closed.connect(() => dialog.destroy())
            dialog.open()
        }
    }
}
