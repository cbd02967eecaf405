tarvio_qml(InputForm.qml)
