tarvio_qml(FileCard.qml)
