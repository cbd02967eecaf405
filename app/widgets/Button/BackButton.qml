import QtQuick
import QtQuick.Controls
import Tarvio

// The back arrow of a page: goes back one step.
ToolButton {
    icon.source: Theme.accounts.images + "icons/arrow_back.svg"
    icon.color: Theme.accounts.dark
    Accessible.name: qsTr("返回")
    onClicked: Router.back()
}
