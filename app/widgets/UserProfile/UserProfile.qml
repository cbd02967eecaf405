import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// The signed-in user at the top of the side drawer: avatar and name in one tappable row.
ItemDelegate {
    id: header
    // A UserProfileData.
    property var profile
    property var tapAction: null

    onClicked: if (header.tapAction) header.tapAction.call(header)

    background: Rectangle {
        radius: 10
        color: header.down ? "#14000000" : "transparent"
    }
    contentItem: RowLayout {
        spacing: 10
        RoundImage {
            Layout.preferredWidth: 50
            Layout.preferredHeight: 50
            source: header.profile ? header.profile.avatar : ""
        }
        Label {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: header.profile ? header.profile.userName : ""
            textFormat: Text.PlainText
            font.bold: true
            color: "#212121"
            maximumLineCount: 1
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
        }
    }
}
