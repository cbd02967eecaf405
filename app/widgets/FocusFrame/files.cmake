tarvio_qml(FocusFrame.qml)
