import QtQuick
import QtQuick.Controls
import Tarvio

Page {
    required property IndexController controller

    Component.onCompleted: controller.startCountdown()

    Button {
        anchors.centerIn: parent
        flat: true
        text: qsTr("正在前往主页...")
        onClicked: controller.goHome()
    }
}
