import QtQuick
import QtQuick.Controls
import Tarvio

// The small floating button that takes a result list back to its top.
RoundButton {
    width: 44
    height: 44
    icon.source: Theme.icons + "arrow_upward.svg"
    icon.color: Theme.text
    Accessible.name: qsTr("回到顶部")
}
