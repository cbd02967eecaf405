/*
 * Tests the account pages against a scripted service double. It covers the email check and masking
 * of secrets in traces, refusals made before any request, and the forgot-password to verification
 * flow with its timers. It also covers reading QR pictures, the scan page's result, and one full
 * sign-in from a scanned picture. Each test starts from a clean app pointed at the double, and
 * routes are set once for the whole run.
 */
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "common/utils/Secrets.h"
#include "pages/ForgetPasswordScreen/ForgotPasswordController.h"
#include "pages/ForgetPasswordScreen/ForgotPasswordProvider.h"
#include "pages/ScanQRCodeScreen/ScanQRCodeController.h"
#include "pages/SignIn/SignInController.h"
#include "pages/VerificationScreen/VerificationController.h"
#include "pages/VerificationScreen/VerificationProvider.h"
#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Notifier.h"
#include "toolkit/Router.h"
#include "widgets/QrCode/QrCodeReader.h"
#include "widgets/QrCode/QrCodeView.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QtEndian>

namespace {
// Converts the double's std::string text to QString.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Parses a recorded request body; a body that is not a JSON object gives an empty object, so the
// comparisons fail instead of crashing.
QJsonObject bodyOf(const ServiceDouble::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// Exactly 32 characters, all lower-case letters and digits, matching SignInController::keyLength.
const QString key32 = QStringLiteral("0123456789abcdefghijklmnopqrstuv");
// Both envelopes come back with HTTP 200; the envelope's statusCode alone tells acceptance from
// refusal.
const std::string accepted = R"({"statusCode":200,"msg":10000})";
const std::string refused = R"({"statusCode":400,"msg":10035})";

// The sign-in record sits at the top level beside statusCode, the shape SignInProvider describes
// for its reply.
std::string signInReply() {
    return QJsonDocument(QJsonObject{{"statusCode", 200},
                                     {"msg", 10000},
                                     {"token", "fresh-token"},
                                     {"username", "reader"},
                                     {"userid", 42}})
        .toJson()
        .toStdString();
}

const auto drainNotifications = TestApp::drainMessages;

// Returns null when the current page's controller is of another type, which lets QVERIFY(page)
// catch a wrong route.
template <class C>
C* current() {
    return qobject_cast<C*>(Router::instance().currentController());
}

// Stands in for the dialog host: records each dialog a controller opens and closes it on the
// next turn with the next queued answer (nothing when none is queued).
class DialogAnswers : public QObject {
public:
    // The close is queued with a zero-delay timer, so it runs after the controller's open call has
    // returned.
    DialogAnswers() {
        connect(&Dialogs::instance(), &Dialogs::openRequested, this,
                [this](int id, const QUrl& page, const QVariantMap&) {
                    opened << page.fileName();
                    const QVariant answer = answers.isEmpty() ? QVariant() : answers.takeFirst();
                    QTimer::singleShot(0, this,
                                       [id, answer] { Dialogs::instance().close(id, answer); });
                });
    }
    QStringList opened;
    QVariantList answers;
};

// A picture of a QR code as the project's own encoder draws it.
QImage qrPicture(const QString& text) {
    const QrCodeView::Symbol symbol = QrCodeView::encode(text);
    constexpr int scale = 8;
    constexpr int quiet = 4;
    QImage image((symbol.width + 2 * quiet) * scale, (symbol.width + 2 * quiet) * scale,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < symbol.width; ++y)
        for (int x = 0; x < symbol.width; ++x)
            if (symbol.isDark(x, y))
                painter.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black);
    return image;
}

// Bitwise reflected CRC-32 as PNG chunks use; 0u - (crc & 1u) is all ones only when the low bit is
// set, so the polynomial is xored in only then.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims `side` x `side` pixels and whose data is a few bytes.
QByteArray pngClaiming(quint32 side) {
    // After the 8-byte PNG signature, each chunk is its big-endian length, its type, its data and
    // a CRC over type and data.
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&png](const QByteArray& type, const QByteArray& data) {
        QByteArray length(4, 0);
        qToBigEndian<quint32>(data.size(), length.data());
        QByteArray crc(4, 0);
        qToBigEndian<quint32>(crc32(type + data), crc.data());
        png += length + type + data + crc;
    };
    // IHDR holds width, height, bit depth and colour type; compression, filter and interlace stay
    // zero.
    QByteArray header(13, 0);
    qToBigEndian<quint32>(side, header.data());
    qToBigEndian<quint32>(side, header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 2;  // RGB
    chunk("IHDR", header);
    // Sixteen data bytes are far too few for the claimed size, so only the header's dimensions can
    // make the reader refuse the file.
    chunk("IDAT", QByteArray(16, 0));
    chunk("IEND", {});
    return png;
}
}  // namespace

class AccountsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void emailTest_data();
    void emailTest();
    void secretsAreMasked();
    void localRefusals_data();
    void localRefusals();
    void everyMailHasItsOwnUuid();
    void sendEmailOnceThenVerification();
    void resetReplacesThePageWithSignIn();
    void verifyShowsCheckOnlyWhenAccepted_data();
    void verifyShowsCheckOnlyWhenAccepted();
    void resendWaitsItsMinute();
    void verificationEndsItsTimersWithThePage();
    void pictureReading_data();
    void pictureReading();
    void getResult_data();
    void getResult();
    void scannedPictureSignsInOnce();

private:
    // Passed to TestApp::startClean at each init.
    std::optional<QTemporaryDir> m_dir;
    QTemporaryDir m_pictures;
    ServiceDouble m_service;
};

void AccountsTest::initTestCase() {
    Router::instance().setRoutes(MyApp::routes());
}

// Clears the double's scripts and recorded requests before each test, then restarts the app state
// against the double's URL.
void AccountsTest::init() {
    m_service.clear();
    TestApp::startClean(m_dir, qs(m_service.apiUrl()));
}

// Rows accept quoted local parts and bracketed addresses, and refuse blanks, double dots, a last
// label that is one letter or holds a digit, and any surrounding whitespace.
void AccountsTest::emailTest_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isEmail");
    QTest::newRow("plain") << "reader@example.com" << true;
    QTest::newRow("dotted local part, sub-domain") << "first.last@mail.example.org" << true;
    QTest::newRow("upper case") << "Reader@Example.COM" << true;
    QTest::newRow("quoted local part") << "\"two words\"@example.com" << true;
    QTest::newRow("bracketed address") << "reader@[192.168.0.1]" << true;
    QTest::newRow("hyphenated domain") << "a@my-host.io" << true;
    QTest::newRow("domain without dot") << "reader@localhost" << false;
    QTest::newRow("one-letter last label") << "reader@example.c" << false;
    QTest::newRow("digit in last label") << "reader@example.c0m" << false;
    QTest::newRow("trailing newline") << "reader@example.com\n" << false;
    QTest::newRow("leading blank") << " reader@example.com" << false;
    QTest::newRow("blank in local part") << "re ader@example.com" << false;
    QTest::newRow("double dot") << "re..ader@example.com" << false;
    QTest::newRow("no local part") << "@example.com" << false;
    QTest::newRow("two at signs") << "a@b@example.com" << false;
    QTest::newRow("empty") << "" << false;
}

void AccountsTest::emailTest() {
    QFETCH(QString, text);
    QFETCH(bool, isEmail);
    QCOMPARE(ForgotPasswordProvider::isEmail(text), isEmail);
}

void AccountsTest::secretsAreMasked() {
    const QString traced = Secrets::redactJson(
        R"({"email":"reader@example.com","password":"hunter22","newpassword":"n3w-secret",)"
        R"("confirmpassword":"n3w-secret","data":{"code":"493817"}})");
    for (const char* secret : {"hunter22", "n3w-secret", "493817"})
        QVERIFY2(!traced.contains(QLatin1String(secret)), secret);
    QVERIFY(traced.contains(QLatin1String("reader@example.com")));
}

// Each row names one provider call and the single notice it must show.
void AccountsTest::localRefusals_data() {
    QTest::addColumn<QString>("baseUrl");  // empty: the service double
    QTest::addColumn<QString>("call");     // "forgot", "reset" or "verify"
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("confirm");  // the new password is "s3cret-pass"
    QTest::addColumn<QString>("notice");
    const QString insecure = QStringLiteral("http://0.0.0.0:9/api");
    QTest::newRow("mail to a bad address") << ""
                                           << "forgot"
                                           << "reader@example"
                                           << "" << Messages::translate("请输入的正确邮件地址");
    QTest::newRow("reset for a bad address") << ""
                                             << "reset"
                                             << "reader@example.com\n"
                                             << "s3cret-pass" << Messages::translate("10069");
    QTest::newRow("passwords differ") << ""
                                      << "reset"
                                      << "reader@example.com"
                                      << "s3cret-pas" << Messages::translate("10035");
    QTest::newRow("reset over plain http")
        << insecure << "reset"
        << "reader@example.com"
        << "s3cret-pass" << Messages::translate("连接不安全,未发送密码或验证码");
    QTest::newRow("code over plain http")
        << insecure << "verify"
        << "reader@example.com"
        << "" << Messages::translate("连接不安全,未发送密码或验证码");
}

// scriptFallback would accept any request, so a request that got through would change the status;
// each row must instead end with 400, exactly one notice, no recorded request and an unchanged
// page stack.
void AccountsTest::localRefusals() {
    QFETCH(QString, baseUrl);
    QFETCH(QString, call);
    QFETCH(QString, email);
    QFETCH(QString, confirm);
    QFETCH(QString, notice);
    // Only the plain-http rows override the base URL.
    if (!baseUrl.isEmpty()) Global::releaseURL = baseUrl;
    m_service.scriptFallback({200, accepted});
    ForgotPasswordProvider forgot;
    VerificationProvider verify;
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    Reply reply;
    if (call == "forgot")
        reply = TestApp::await(forgot.postForgotPassword(email));
    else if (call == "reset")
        reply = TestApp::await(
            forgot.postResetPassword(email, "s3cret-pass", confirm, QStringLiteral("493817")));
    else
        reply = TestApp::await(verify.Verify(email, QStringLiteral("493817")));
    QCOMPARE(reply.status, std::optional<int>(400));
    QCOMPARE(drainNotifications(shown), QStringList{notice});
    QVERIFY(m_service.requests().empty());
    QCOMPARE(Router::instance().stackNames(), QStringList{Router::notFoundRoute});
}

// Two sends to the same address must carry two random UUIDs (version 4, DCE variant) that differ
// from each other.
void AccountsTest::everyMailHasItsOwnUuid() {
    m_service.script("POST", "/api/forgotpassword/", {200, accepted});
    ForgotPasswordProvider forgot;
    for (int i = 0; i < 2; ++i) {
        const Reply reply = TestApp::await(forgot.postForgotPassword("reader@example.com"));
        QCOMPARE(reply.status, std::optional<int>(200));
    }
    const auto sent = m_service.requests("POST", "/api/forgotpassword/");
    QCOMPARE(sent.size(), size_t(2));
    QSet<QUuid> uuids;
    for (const auto& request : sent) {
        const QJsonObject body = bodyOf(request);
        QCOMPARE(body.value("email").toString(), QStringLiteral("reader@example.com"));
        const QUuid uuid(body.value("uuid").toString());
        QCOMPARE(uuid.version(), QUuid::Random);
        QCOMPARE(uuid.variant(), QUuid::DCE);
        uuids.insert(uuid);
    }
    QCOMPARE(uuids.size(), 2);
}

// The second submit comes while the first is still loading and must not send a second mail; the
// accepted send pushes the verification page with the email as its argument and moves this page to
// its reset stage.
void AccountsTest::sendEmailOnceThenVerification() {
    m_service.script("POST", "/api/forgotpassword/", {200, accepted});
    Router::instance().push(QStringLiteral("/forgotPassword"));
    auto* page = current<ForgotPasswordController>();
    QVERIFY(page);
    QCOMPARE(page->getContent(), Messages::translate("Send Email"));
    page->setProperty("email", QStringLiteral("reader@example.com"));
    page->submit();
    QVERIFY(page->loading());
    page->submit();  // a second tap while the first one runs
    QTRY_COMPARE(Router::instance().currentRoute(), QStringLiteral("/verification"));
    QCOMPARE(Router::instance().arguments().toString(), QStringLiteral("reader@example.com"));
    QVERIFY(page->resetStage());
    QVERIFY(!page->loading());
    QCOMPARE(page->getContent(), Messages::translate("Reset Password"));
    QCOMPARE(m_service.requests("POST", "/api/forgotpassword/").size(), size_t(1));
    QCOMPARE(current<VerificationController>()->email(), QStringLiteral("reader@example.com"));
}

// An accepted reset leaves only the not-found root and the sign-in page; the body holds exactly
// the four fields, with no uuid.
void AccountsTest::resetReplacesThePageWithSignIn() {
    m_service.script("POST", "/api/resetpassword/", {200, accepted});
    Router::instance().push(QStringLiteral("/forgotPassword"));
    auto* page = current<ForgotPasswordController>();
    page->setProperty("email", QStringLiteral("reader@example.com"));
    page->setProperty("newPassword", QStringLiteral("s3cret-pass"));
    page->setProperty("confirmPassword", QStringLiteral("s3cret-pass"));
    page->setProperty("code", QStringLiteral("493817"));
    TestApp::await(page->resetPassword());
    QCOMPARE(Router::instance().stackNames(),
             (QStringList{Router::notFoundRoute, QStringLiteral("/signin")}));
    const auto sent = m_service.requests("POST", "/api/resetpassword/");
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(bodyOf(sent[0]), (QJsonObject{{"email", "reader@example.com"},
                                           {"newpassword", "s3cret-pass"},
                                           {"confirmpassword", "s3cret-pass"},
                                           {"code", "493817"}}));

    // A refused code keeps the page.
    m_service.clear();
    // HTTP 200 with a refused envelope: the same page stays current with loading dropped.
    m_service.script("POST", "/api/resetpassword/", {200, refused});
    Router::instance().push(QStringLiteral("/forgotPassword"));
    page = current<ForgotPasswordController>();
    page->setProperty("email", QStringLiteral("reader@example.com"));
    TestApp::await(page->resetPassword());
    QCOMPARE(Router::instance().currentController(), page);
    QVERIFY(!page->loading());
}

void AccountsTest::verifyShowsCheckOnlyWhenAccepted_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("verified");
    QTest::newRow("accepted") << qs(accepted) << true;
    QTest::newRow("refused") << qs(refused) << false;
}

// The check waits until 200 ms before verifyDelayMs after the tap, where verified must still be
// false, then 600 ms more, about 400 ms past the delay, where it must match the row.
void AccountsTest::verifyShowsCheckOnlyWhenAccepted() {
    QFETCH(QString, reply);
    QFETCH(bool, verified);
    m_service.script("POST", "/api/verify", {200, reply.toStdString()});
    Router::instance().push(QStringLiteral("/verification"), QStringLiteral("reader@example.com"));
    auto* page = current<VerificationController>();
    page->onCompleted(QStringLiteral("493817"));
    page->onEditing(false);
    QVERIFY(page->complete());
    QElapsedTimer clock;
    clock.start();
    page->startVerify();
    QTRY_COMPARE(m_service.requests("POST", "/api/verify").size(), size_t(1));
    QCOMPARE(bodyOf(m_service.last()),
             (QJsonObject{{"email", "reader@example.com"}, {"code", "493817"}}));
    QTest::qWait(VerificationController::verifyDelayMs - clock.elapsed() - 200);
    QVERIFY(!page->verified());  // never before the delay
    QTest::qWait(600);
    QCOMPARE(page->verified(), verified);
}

// The first resend raises waiting at once, and the repeated taps while it waits send nothing;
// after 3.5 s three ticks have run, so 60 has become 57, and only one mail was sent.
void AccountsTest::resendWaitsItsMinute() {
    m_service.script("POST", "/api/forgotpassword/", {200, accepted});
    Router::instance().push(QStringLiteral("/verification"), QStringLiteral("reader@example.com"));
    auto* page = current<VerificationController>();
    page->onCompleted(QStringLiteral("493817"));
    page->onEditing(false);
    page->startReSend(page->email());
    QVERIFY(page->waiting());
    page->startReSend(page->email());
    // The accepted resend clears the code, yet the wait runs on.
    QTRY_COMPARE(page->code(), QString());
    QVERIFY(!page->complete());
    QVERIFY(page->waiting());
    page->startReSend(page->email());
    QTest::qWait(3500);
    QCOMPARE(page->countdown(), 57);
    QCOMPARE(m_service.requests("POST", "/api/forgotpassword/").size(), size_t(1));
}

// Both timers run when the page is popped; the 2.5 s wait covers the 2 s check-mark delay and two
// countdown ticks, and the stack must show nothing pushed by them.
void AccountsTest::verificationEndsItsTimersWithThePage() {
    m_service.script("POST", "/api/verify", {200, accepted});
    Router::instance().push(QStringLiteral("/verification"), QStringLiteral("reader@example.com"));
    QPointer<VerificationController> page = current<VerificationController>();
    page->startReSend(page->email());
    page->startVerify();
    QTRY_COMPARE(m_service.requests("POST", "/api/verify").size(), size_t(1));
    Router::instance().back();
    QTRY_VERIFY(!page);
    QTest::qWait(2500);  // the countdown's and the check mark's timers went with the page
    QCOMPARE(Router::instance().stackNames(), QStringList{Router::notFoundRoute});
}

// Outcomes: decoded text for any encoded string, NoCode for a blank picture, and Refused for a
// width over maxSide, for a header claiming 200000 pixels a side, or for a file that is not a
// picture.
void AccountsTest::pictureReading_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("text");
    const auto png = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QTest::newRow("key") << png(qrPicture(key32)) << int(QrCodeReader::Outcome::Decoded) << key32;
    QTest::newRow("other text") << png(qrPicture("hello, world"))
                                << int(QrCodeReader::Outcome::Decoded) << "hello, world";
    QTest::newRow("no code") << png(blank) << int(QrCodeReader::Outcome::NoCode) << "";
    QImage tooWide(QrCodeReader::maxSide + 1, 8, QImage::Format_Grayscale8);
    tooWide.fill(Qt::white);
    QTest::newRow("too wide") << png(tooWide) << int(QrCodeReader::Outcome::Refused) << "";
    QTest::newRow("absurd dimensions")
        << pngClaiming(200000) << int(QrCodeReader::Outcome::Refused) << "";
    QTest::newRow("not a picture")
        << QByteArray("plain text") << int(QrCodeReader::Outcome::Refused) << "";
}

void AccountsTest::pictureReading() {
    QFETCH(QByteArray, file);
    QFETCH(int, outcome);
    QFETCH(QString, text);
    // Each row writes its own file, named after the row's data tag.
    const QString path = m_pictures.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".png");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    const QrCodeReader::Result read = QrCodeReader::readFile(path);
    QCOMPARE(int(read.outcome), outcome);
    QCOMPARE(read.text, text);
}

// Only the exact 32-character lower-case key is returned; unlike SignIn, nothing is trimmed here,
// so a trailing newline is refused.
void AccountsTest::getResult_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isKey");
    QTest::newRow("key") << key32 << true;
    QTest::newRow("upper case") << key32.toUpper() << false;
    QTest::newRow("31 characters") << key32.left(31) << false;
    QTest::newRow("33 characters") << key32 + "w" << false;
    QTest::newRow("trailing newline") << key32 + "\n" << false;
    QTest::newRow("other text") << "https://example.com/" << false;
}

// A key ends the pushed scan page with that key as its result and opens no dialog; any other text
// opens the refusal dialog, resumes the scanner and keeps the page until the back arrow returns an
// invalid result.
void AccountsTest::getResult() {
    QFETCH(QString, text);
    QFETCH(bool, isKey);
    DialogAnswers dialogs;
    QVariant result;
    bool returned = false;
    // The closure outlives its coroutine: the coroutine keeps only a reference to it.
    auto open = [&]() -> QCoro::Task<> {
        result = co_await Router::instance().pushForResult(QStringLiteral("/scanQRCode"));
        returned = true;
    };
    auto opener = open();
    auto* page = current<ScanQRCodeController>();
    QVERIFY(page);
    page->onDecoded(text);
    if (isKey) {
        QTRY_VERIFY(returned);
        QCOMPARE(result.toString(), key32);
        QVERIFY(dialogs.opened.isEmpty());
        return;
    }
    QTRY_COMPARE(dialogs.opened, QStringList{"ScanRefusedDialog.qml"});
    QTRY_VERIFY(!page->scanner()->paused());  // "确定" resumes the scanner
    QCOMPARE(Router::instance().currentController(), page);
    Router::instance().back();  // the back arrow returns nothing
    QTRY_VERIFY(returned);
    QVERIFY(!result.isValid());
}

// Each of the two picks is answered with the same picture; the first read leaves the scan page and
// starts one sign-in, and the second read must add nothing.
void AccountsTest::scannedPictureSignsInOnce() {
    m_service.script("POST", "/api/login/", {200, signInReply()});
    const QString path = m_pictures.filePath(QStringLiteral("key.png"));
    QVERIFY(qrPicture(key32).save(path));
    DialogAnswers dialogs;
    dialogs.answers << QUrl::fromLocalFile(path) << QUrl::fromLocalFile(path);
    Router::instance().push(QStringLiteral("/signin"));
    current<SignInController>()->openScan();
    auto* page = current<ScanQRCodeController>();
    QVERIFY(page);
    // Two reads of the code in a row: one page leaves, one sign-in goes out.
    page->pickImage();
    page->pickImage();
    QTRY_COMPARE(m_service.requests("POST", "/api/login/").size(), size_t(1));
    QCOMPARE(bodyOf(m_service.last()), (QJsonObject{{"secret_32", key32}}));
    // The sign-in replaces every page, leaving a single one that is not the sign-in page.
    QTRY_COMPARE(Router::instance().stackNames().size(), 1);
    QVERIFY(Router::instance().currentRoute() != QStringLiteral("/signin"));
    // Gives a late second sign-in time to show up before the requests are counted again.
    QTest::qWait(200);
    QCOMPARE(m_service.requests("POST", "/api/login/").size(), size_t(1));
    QCOMPARE(dialogs.opened, (QStringList{"PicturePicker.qml", "PicturePicker.qml"}));
}

QTEST_MAIN(AccountsTest)
#include "tst_accounts.moc"
