tarvio_qml(AdjustableText.qml)
