tarvio_sources(ScanQRCodeBinding.h ScanQRCodeBinding.cpp ScanQRCodeController.h
    ScanQRCodeController.cpp ScannerController.h)
tarvio_qml(ScanQRCodeScreen.qml CameraScanView.qml ScanRefusedDialog.qml PicturePicker.qml)
