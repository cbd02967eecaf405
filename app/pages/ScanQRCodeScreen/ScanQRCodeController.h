#pragma once

#include "pages/ScanQRCodeScreen/ScannerController.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

// The QR sign-in page: reads a login key from a QR code, with the camera or from a picture,
// and goes back with it as the page's result.
class ScanQRCodeController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(ScannerController* scanner READ scanner CONSTANT)
    Q_PROPERTY(bool hasCamera READ hasCamera CONSTANT)
    // The camera view's decoder (from the QR library), or null without a camera.
    Q_PROPERTY(QObject* frameScanner READ frameScanner CONSTANT)
public:
    static inline const QString refusalDialog =
        QStringLiteral("pages/ScanQRCodeScreen/ScanRefusedDialog.qml");
    static inline const QString picturePicker =
        QStringLiteral("pages/ScanQRCodeScreen/PicturePicker.qml");

    explicit ScanQRCodeController(bool hasCamera);

    // Whether the text is a login key: exactly 32 digits and lower-case ASCII letters.
    static bool isLoginKey(const QString& text);
    // Whether this computer has a camera to scan with.
    static bool cameraAvailable();

    ScannerController* scanner() { return &m_scanner; }
    bool hasCamera() const { return m_hasCamera; }
    QObject* frameScanner() const { return m_frameScanner; }

    // The scan view's callback: ignored while paused, else pauses and handles the text.
    Q_INVOKABLE void onDecoded(const QString& text);
    // A key goes back as the page's result, once; any other text shows the refusal dialog,
    // whose button resumes the scanner.
    QCoro::Task<> getResult(QString text);

    // The album button: a picture from the pictures folder, read for a code.
    Q_INVOKABLE void pickImage();
    QCoro::Task<> _getImage();
    // Reads a code from a picture file off the UI thread, then handles it as getResult does; a
    // picture without a readable code, or one that is refused, shows the refusal dialog.
    QCoro::Task<> readPicture(QString path);

private:
    QCoro::Task<> refuse();

    ScannerController m_scanner{this};
    bool m_hasCamera = false;
    QObject* m_frameScanner = nullptr;
    bool m_done = false;
};
