import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tarvio

// Where a query is typed: the search box and the local search history as chips.
Page {
    id: page
    required property SearchTrendsController controller

    header: ToolBar {
        Material.background: Theme.surface
        Material.elevation: 0
        implicitHeight: 56
        RowLayout {
            anchors.fill: parent
            anchors.rightMargin: 20
            spacing: 8
            ToolButton {
                objectName: "backButton"
                icon.source: Theme.icons + "arrow_back.svg"
                icon.color: Theme.text
                Accessible.name: qsTr("返回")
                onClicked: Router.back()
            }
            Label {
                text: qsTr("搜索")
                font.pixelSize: Theme.headingSize
                color: Theme.text
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                radius: 20
                color: Theme.grey200
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 4
                    spacing: 4
                    IconImage {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        source: Theme.icons + "search.svg"
                        sourceSize.width: 20
                        sourceSize.height: 20
                        color: Theme.grey
                    }
                    TextField {
                        id: field
                        objectName: "queryField"
                        Layout.fillWidth: true
                        focus: true
                        background: null
                        placeholderText: qsTr("搜索")
                        color: Theme.text
                        placeholderTextColor: Theme.grey
                        font.pixelSize: Theme.headingSize
                        text: page.controller.queryText
                        Accessible.name: qsTr("搜索")
                        onTextEdited: page.controller.queryText = text
                        onAccepted: page.controller.onSearchClick()
                        Component.onCompleted: forceActiveFocus()
                    }
                    ToolButton {
                        objectName: "clearButton"
                        visible: page.controller.queryText !== ""
                        icon.source: Theme.icons + "cancel.svg"
                        icon.width: 18
                        icon.height: 18
                        icon.color: Theme.grey
                        Accessible.name: qsTr("清除")
                        focusPolicy: Qt.NoFocus
                        onClicked: {
                            page.controller.queryText = ""
                            field.forceActiveFocus()
                        }
                    }
                    Button {
                        objectName: "searchButton"
                        text: qsTr("搜索")
                        highlighted: true
                        Material.accent: Theme.pinkAccent
                        onClicked: page.controller.onSearchClick()
                    }
                }
            }
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            visible: page.controller.hasRecords
            spacing: 1
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.pageMargin
                Layout.rightMargin: Theme.pageMargin
                Layout.topMargin: 8
                Label {
                    Layout.fillWidth: true
                    text: qsTr("搜索历史")
                    font.pixelSize: Theme.headingSize
                    font.bold: true
                    color: Theme.text
                }
                ToolButton {
                    objectName: "clearHistoryButton"
                    icon.source: Theme.icons + "delete_forever.svg"
                    icon.width: 20
                    icon.height: 20
                    icon.color: Theme.grey
                    Accessible.name: qsTr("删除全部搜索历史?")
                    onClicked: page.controller.askClearSearchHistory()
                }
            }
            Flow {
                Layout.fillWidth: true
                Layout.leftMargin: Theme.pageMargin
                Layout.rightMargin: Theme.pageMargin
                Layout.topMargin: 8
                spacing: 10
                Repeater {
                    model: page.controller.records
                    // The delegate reads ids from outside itself; the linter sees no bound scope before Qt 6.5.
                    // qmllint disable unqualified
                    TextChip {
                        required property string display
                        text: display
                        onTapped: page.controller.onSearchRecordPress(display)
                        onDeleteRequested: page.controller.removeSearchHistory(display)
                        onLongPressed: page.controller.onSearchRecordLongPress()
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }
}
