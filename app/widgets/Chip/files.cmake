tarvio_qml(TextChip.qml)
