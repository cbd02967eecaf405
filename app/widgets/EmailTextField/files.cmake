tarvio_qml(EmailTextField.qml)
