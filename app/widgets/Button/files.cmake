tarvio_qml(AsyncButton.qml SubmitButton.qml BtnFlatButton.qml BackButton.qml)
