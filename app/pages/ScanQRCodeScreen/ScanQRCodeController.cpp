/*
 * Turns QR text into the page's result or a refusal dialog. The text comes either from the
 * camera's frame scanner or from a picture file read on a pool thread. Both paths pause the
 * ScannerController first and end in getResult or refuse. Only refuse and a cancelled pick resume
 * it, while m_done stops a second key from going back. QPointer guards let a task end after the
 * page is gone without touching it.
 */
#include "pages/ScanQRCodeScreen/ScanQRCodeController.h"

#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Router.h"
#include "widgets/QrCode/QrScanLibrary.h"

#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace {
QVariantMap pickerProperties() {
    return {{QStringLiteral("folder"), QUrl::fromLocalFile(QStandardPaths::writableLocation(
                                           QStandardPaths::PicturesLocation))}};
}
}  // namespace

ScanQRCodeController::ScanQRCodeController(bool hasCamera) : m_hasCamera(hasCamera) {
    if (!m_hasCamera) return;
    m_frameScanner = QrScanLibrary::newFrameScanner(this);
    // With no camera, or no scanner from the library, frameScanner stays null and nothing is
    // connected.
    if (!m_frameScanner) return;
    // Known only by its meta-object: the type lives in the QR library.
    const QMetaObject* scanner = m_frameScanner->metaObject();
    // Matched by signature strings; if either name is not found its index is -1, the method is
    // invalid and no connection is made.
    connect(m_frameScanner, scanner->method(scanner->indexOfSignal("decoded(QString)")), this,
            metaObject()->method(metaObject()->indexOfMethod("onDecoded(QString)")));
}

bool ScanQRCodeController::isLoginKey(const QString& text) {
    // Anchored, so a text of 33 characters, or one with any upper-case letter, does not match.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-z]{32}")));
    return pattern.match(text).hasMatch();
}

bool ScanQRCodeController::cameraAvailable() {
    return QrScanLibrary::hasCamera();
}

void ScanQRCodeController::onDecoded(const QString& text) {
    // The camera keeps decoding frames, so every code after the first is dropped until refuse
    // resumes the scanner.
    if (m_scanner.paused()) return;
    m_scanner.pause();
    Async::runDetached(getResult(text));
}

QCoro::Task<> ScanQRCodeController::getResult(QString text) {
    // A second code while the first one leaves would pop the page below.
    if (m_done) co_return;
    if (isLoginKey(text)) {
        m_done = true;
        Router::instance().backWithResult(text);
        co_return;
    }
    co_await refuse();
}

QCoro::Task<> ScanQRCodeController::refuse() {
    QPointer<ScanQRCodeController> self(this);
    co_await Dialogs::instance().open(refusalDialog);
    // The page may have closed while the dialog was open; only a live controller resumes its
    // scanner.
    if (self) self->m_scanner.resume();
}

void ScanQRCodeController::pickImage() {
    Async::runDetached(_getImage());
}

QCoro::Task<> ScanQRCodeController::_getImage() {
    QPointer<ScanQRCodeController> self(this);
    m_scanner.pause();
    const QVariant chosen = co_await Dialogs::instance().open(picturePicker, pickerProperties());
    if (!self) co_return;
    const QUrl url = chosen.toUrl();
    // A cancelled or non-file choice converts to no local URL, so the scanner resumes and nothing
    // is read.
    if (!url.isLocalFile()) {
        m_scanner.resume();
        co_return;
    }
    co_await readPicture(url.toLocalFile());
}

QCoro::Task<> ScanQRCodeController::readPicture(QString path) {
    QPointer<ScanQRCodeController> self(this);
    // Paused again because readPicture can also be called directly, without _getImage.
    m_scanner.pause();
    QFuture<QrCodeReader::Result> reading =
        QtConcurrent::run([path] { return QrScanLibrary::readFile(path); });
    const QrCodeReader::Result read = co_await reading;
    if (!self) co_return;
    // Any outcome other than Decoded, such as a picture without a code, goes to the refusal
    // dialog.
    if (read.outcome == QrCodeReader::Outcome::Decoded)
        co_await getResult(read.text);
    else
        co_await refuse();
}
