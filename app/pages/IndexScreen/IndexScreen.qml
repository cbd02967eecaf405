import QtQuick
import QtQuick.Controls
import Tarvio

Page {
    id: page
    required property IndexController controller

    Component.onCompleted: page.controller.startCountdown()

    Button {
        anchors.centerIn: parent
        flat: true
        text: qsTr("正在前往主页...")
        onClicked: page.controller.goHome()
    }
}
