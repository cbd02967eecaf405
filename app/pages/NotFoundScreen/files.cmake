tarvio_qml(NotFoundScreen.qml)
