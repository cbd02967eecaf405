tarvio_qml(CodeEntry.qml)
