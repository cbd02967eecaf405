import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The signed-in user at the top of the side drawer: avatar and name in one tappable row.
ItemDelegate {
    id: header
    // A UserProfileData.
    property var profile
    property var tapAction: null

    onClicked: if (tapAction) tapAction()

    background: Rectangle {
        radius: 10
        color: header.down ? "#14000000" : "transparent"
    }
    contentItem: RowLayout {
        spacing: 10
        Image {
            Layout.preferredWidth: 50
            Layout.preferredHeight: 50
            source: header.profile ? header.profile.avatar : ""
            sourceSize: Qt.size(100, 100)
            fillMode: Image.PreserveAspectFit
        }
        Label {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: header.profile ? header.profile.userName : ""
            font.bold: true
            color: "#212121"
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}
