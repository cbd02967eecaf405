pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tarvio

// The sort and filter options of a search, collapsed until its title is pressed.
ColumnLayout {
    id: panel
    required property SearchScreenController controller
    property bool expanded: false

    spacing: 0

    component OptionGroup: ColumnLayout {
        id: group
        property string title
        property var options: []
        property int current
        signal chosen(int value)
        Layout.fillWidth: true
        Layout.leftMargin: Theme.pageMargin
        Layout.rightMargin: Theme.pageMargin
        spacing: 2
        Label {
            text: group.title
            color: Theme.text
            font.pixelSize: Theme.labelSize
            font.bold: true
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: group.options
                Button {
                    required property var modelData
                    flat: true
                    padding: 6
                    text: modelData.label
                    Material.foreground: modelData.value === group.current ? Theme.pinkAccent : Theme.textSecondary
                    onClicked: group.chosen(modelData.value)
                }
            }
        }
    }

    ItemDelegate {
        id: toggle
        objectName: "filterToggle"
        Layout.fillWidth: true
        text: qsTr("筛选和排序")
        onClicked: panel.expanded = !panel.expanded
        contentItem: RowLayout {
            Label {
                Layout.fillWidth: true
                text: toggle.text
                color: Theme.text
            }
            IconImage {
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                source: Theme.icons + "arrow_upward.svg"
                sourceSize.width: 18
                sourceSize.height: 18
                color: Theme.grey
                rotation: panel.expanded ? 0 : 180
            }
        }
    }
    OptionGroup {
        visible: panel.expanded
        title: qsTr("排序方式")
        current: panel.controller.data.sortBy
        options: [
            { label: qsTr("默认排序"), value: Constants.SortBy.Default },
            { label: qsTr("新发布"), value: Constants.SortBy.Discovered_On },
            { label: qsTr("文件大小"), value: Constants.SortBy.Total_Size },
            { label: qsTr("下载多"), value: Constants.SortBy.Downloaded_Count },
            { label: qsTr("评分高"), value: Constants.SortBy.Average_Rating }
        ]
        onChosen: value => panel.controller.chooseSortBy(value)
    }
    OptionGroup {
        visible: panel.expanded
        title: qsTr("发布时间")
        current: panel.controller.data.publishTime
        options: [
            { label: qsTr("不限"), value: Constants.PublishTime.Unrestricted },
            { label: qsTr("一天内"), value: Constants.PublishTime.Within_1Day },
            { label: qsTr("一周内"), value: Constants.PublishTime.Within_1Week },
            { label: qsTr("一个月内"), value: Constants.PublishTime.Within_1Month }
        ]
        onChosen: value => panel.controller.choosePublishTime(value)
    }
    OptionGroup {
        visible: panel.expanded
        Layout.bottomMargin: 6
        title: qsTr("内容大小")
        current: panel.controller.data.totalSize
        options: [
            { label: qsTr("不限"), value: Constants.TotalSize.Unrestricted },
            { label: qsTr("0-1GB"), value: Constants.TotalSize.Between_0_1GB },
            { label: qsTr("1GB以上"), value: Constants.TotalSize.Over_1GB }
        ]
        onChosen: value => panel.controller.chooseTotalSize(value)
    }
}
