pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarvio

// Favourite, rate and copy the magnet link: a big glyph above a label each.
Flickable {
    id: row
    required property DetailController controller
    signal ratingRequested

    implicitHeight: actions.implicitHeight
    contentWidth: actions.implicitWidth
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    component Action: AbstractButton {
        id: action
        property string glyph
        property color tint: Theme.text
        Accessible.name: text
        contentItem: ColumnLayout {
            spacing: 2
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: action.glyph
                font.family: Theme.iconFont
                font.pixelSize: 48
                color: action.tint
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: action.text
                font.pixelSize: 17
                color: Theme.text
            }
        }
        background: Rectangle {
            radius: 8
            color: action.down ? Theme.pressed : "transparent"
        }
    }

    RowLayout {
        id: actions
        spacing: 16
        Action {
            objectName: "favouriteButton"
            enabled: !row.controller.favouriteBusy
            glyph: row.controller.isFavourite ? Theme.glyphHeart : Theme.glyphHeartOutline
            tint: row.controller.isFavourite ? Theme.highlight : Theme.text
            text: row.controller.isFavourite ? qsTr("取消收藏") : qsTr("收藏")
            onClicked: row.controller.onFavouritePressed()
        }
        Action {
            objectName: "ratingButton"
            glyph: row.controller.myRating === 0 ? Theme.glyphThumbUpOutline
                   : row.controller.myRating >= 3 ? Theme.glyphThumbUp : Theme.glyphThumbDown
            text: row.controller.selectedRating !== 0 ? qsTr("已评分") : qsTr("评分")
            onClicked: {
                row.controller.openRating()
                row.ratingRequested()
            }
        }
        Action {
            objectName: "copyMagnetButton"
            glyph: Theme.glyphCopy
            text: qsTr("复制磁链")
            onClicked: row.controller.copyMagnet(row.controller.infoHash)
        }
    }
}
