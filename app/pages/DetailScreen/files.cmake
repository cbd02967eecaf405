tarvio_sources(DetailBinding.h DetailBinding.cpp DetailController.h DetailController.cpp
    DetailProvider.h DetailProvider.cpp DetailRecord.h DetailRecord.cpp ResourceFileModel.h
    ResourceFileModel.cpp)
tarvio_qml(DetailScreen.qml DetailFileArea.qml DetailButtonRow.qml DetailIconButton.qml
    DetailInfoRow.qml DetailDivider.qml DetailActionRow.qml RatingDialog.qml AddKeywordDialog.qml
    RemoveKeywordDialog.qml)
