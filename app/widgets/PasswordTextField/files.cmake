tarvio_qml(PasswordTextField.qml)
