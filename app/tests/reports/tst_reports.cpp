/*
 * Tests DownloadAPIProvider's download reports and torrent sharing against ServiceDouble, which
 * answers with scripted replies and records every request it gets. init points Global::releaseURL
 * at the double, clears its recorded requests and drains pending notices, so each test function
 * sees only its own traffic and notices. The report tests check which requests go out for a task
 * key and what they carry. The share tests script the add_new_torrent reply, then compare the
 * Reply status and the Notifier notices that result. unreachableService checks that a background
 * report stays in the log, while a share the user asked for shows a notice.
 */
#include "Core/Download/DownloadAPIProvider.h"
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "ServiceDouble.h"
#include "SilentHost.h"
#include "TestApp.h"
#include "toolkit/Notifier.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Forty hex digits, used both inside magnet keys and as the info hash a report should carry.
const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// A body that is not a JSON object parses to an empty QJsonObject, so the comparisons fail instead
// of crashing.
QJsonObject bodyOf(const ServiceDouble::Request& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// The markup in the name is expected back verbatim in the share body, so a name that gets escaped
// or stripped fails share.
api::ResolveResult resolved() {
    api::ResolveResult result;
    result.id = QStringLiteral("r1");
    result.res.name = QStringLiteral("Some <b>film</b>");
    result.res.size = 5368709120;  // beyond 32 bits
    result.res.hash = hash;
    return result;
}

}  // namespace

// The download reports and sharing against the service double.
class ReportsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void reportsByKey_data();
    void reportsByKey();
    void failedReportsAreLoggedAndDropped_data();
    void failedReportsAreLoggedAndDropped();
    void unreachableService();
    void share_data();
    void share();

private:
    // Kept as a member because initTestCase points the preferences at it for the whole run.
    QTemporaryDir m_dir;
    ServiceDouble m_service;
    // The start report is a POST with a JSON body; the success report is a GET with the hash in
    // its query.
    static constexpr const char* startPath = "/api/report/download_start/";
    static constexpr const char* successPath = "/api/report/download_success/";
};

void ReportsTest::initTestCase() {
    TestApp::usePreferences(m_dir);
}

void ReportsTest::init() {
    // Reset before every test because unreachableService repoints releaseURL at a silent host, and
    // later tests would otherwise talk to it.
    Global::releaseURL = QString::fromStdString(m_service.apiUrl());
    m_service.clear();
    // Notices left over from an earlier test are drained here so that they are not counted by the
    // next test's own spy.
    QSignalSpy drop(&Notifier::instance(), &Notifier::shown);
    TestApp::drainNotifications(drop);
}

void ReportsTest::reportsByKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("reported");  // empty: no report goes out
    // Only magnet keys with xt=urn:btih report, with the hash as written, so the capital row
    // expects the uppercase hash back.
    QTest::newRow("magnet") << QStringLiteral("magnet:?xt=urn:btih:") + hash << hash;
    QTest::newRow("magnet with a name after the hash")
        << QStringLiteral("magnet:?xt=urn:btih:") + hash + QStringLiteral("&dn=a%20film&tr=udp")
        << hash;
    QTest::newRow("magnet in capitals")
        << QStringLiteral("MAGNET:?xt=urn:btih:") + hash.toUpper() << hash.toUpper();
    QTest::newRow("torrent task: bare hash") << hash << QString();
    QTest::newRow("URL task whose URL holds btih")
        << QStringLiteral("http://files.test/get?xt=btih:") + hash << QString();
    QTest::newRow("URL task") << QStringLiteral("https://files.test/a.iso") << QString();
    QTest::newRow("no key") << QString() << QString();
    QTest::newRow("magnet without a hash") << QStringLiteral("magnet:?dn=x") << QString();
}

void ReportsTest::reportsByKey() {
    QFETCH(QString, key);
    QFETCH(QString, reported);
    // Every path answers with a success envelope, so both reports count as sent.
    m_service.scriptFallback({200, R"({"statusCode":200,"msg":""})"});
    DownloadAPIProvider provider;
    // Non-ASCII text, an ampersand, angle brackets and a size over 32 bits must all arrive
    // unchanged in the start body.
    TestApp::await(provider.reportStartOfTask(key, QStringLiteral("名字 & <x>"), 5368709120));
    TestApp::await(provider.reportSuccessOfTask(key));

    const auto starts = m_service.requests("POST", startPath);
    const auto successes = m_service.requests("GET", successPath);
    // A key that does not report must send nothing at all, to any path.
    if (reported.isEmpty()) {
        QVERIFY(m_service.requests().empty());
        return;
    }
    QCOMPARE(starts.size(), size_t(1));
    QCOMPARE(bodyOf(starts[0]),
             (QJsonObject{
                 {"info_hash", reported}, {"name", "名字 & <x>"}, {"size", qint64(5368709120)}}));
    QCOMPARE(successes.size(), size_t(1));
    // For example, "/api/report/download_success/?infohash=" followed by the forty digits.
    QCOMPARE(QString::fromStdString(successes[0].target),
             QStringLiteral("/api/report/download_success/?infohash=") + reported);
}

void ReportsTest::failedReportsAreLoggedAndDropped_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    // Each row is one way a reply counts as failed: an HTTP error, JSON that is not an object, a
    // statusCode that is not a number, or an envelope statusCode other than 200.
    QTest::newRow("server error") << 500 << QStringLiteral("oops");
    QTest::newRow("no envelope") << 200 << QStringLiteral("[1,2]");
    QTest::newRow("status code not a number") << 200 << QStringLiteral(R"({"statusCode":"x"})");
    QTest::newRow("envelope refuses") << 200 << QStringLiteral(R"({"statusCode":400,"msg":""})");
}

void ReportsTest::failedReportsAreLoggedAndDropped() {
    QFETCH(int, status);
    QFETCH(QString, body);
    m_service.scriptFallback({status, body.toStdString()});
    DownloadAPIProvider provider;
    const QString key = QStringLiteral("magnet:?xt=urn:btih:") + hash;
    const QRegularExpression failed(QStringLiteral("report failed for ") + hash);
    // Registered once per expected warning, because each failed report logs its own.
    QTest::ignoreMessage(QtWarningMsg, failed);
    TestApp::await(provider.reportStartOfTask(key, QStringLiteral("n"), 1));
    QTest::ignoreMessage(QtWarningMsg, failed);
    TestApp::await(provider.reportSuccessOfTask(key));
    // Sent once each, never again after the failure.
    QTRY_COMPARE(m_service.requests().size(), size_t(2));
    // The wait after QTRY_COMPARE gives a retry time to arrive, which the second comparison would
    // then catch.
    QTest::qWait(100);
    QCOMPARE(m_service.requests().size(), size_t(2));
}

void ReportsTest::unreachableService() {
    Global::releaseURL = QString::fromStdString(SilentHost().apiUrl());  // closed once it goes
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    DownloadAPIProvider provider;
    const QString key = QStringLiteral("magnet:?xt=urn:btih:") + hash;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("report failed")));
    TestApp::await(provider.reportStartOfTask(key, QStringLiteral("n"), 1));
    // A background report keeps it to the log.
    QVERIFY(TestApp::drainNotifications(shown).isEmpty());
    // A share made without a message fails quietly: an empty result and no notice.
    QVERIFY(!TestApp::await(provider.shareTorrentWithResolve(resolved(), false)));
    QVERIFY(TestApp::drainNotifications(shown).isEmpty());
    // A share the user asked for says that the service cannot be reached.
    QVERIFY(!TestApp::await(provider.shareTorrentWithResolve(resolved(), true)));
    QCOMPARE(TestApp::drainNotifications(shown),
             QStringList{Messages::translate(QStringLiteral("错误")) + u'|' +
                         Messages::translate(
                             QStringLiteral("无法连接到服务器,请检查您的网络设置或稍后再试"))});
}

void ReportsTest::share_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("showMessage");
    // Each notice is compared as "title|message", the form drainNotifications returns.
    QTest::addColumn<std::optional<int>>("replyStatus");  // none: no reply record
    QTest::addColumn<QString>("notice");                  // "title|message", empty: none
    const QString hint = Messages::translate(QStringLiteral("提示")) + u'|';
    const QString ok = QStringLiteral(R"({"statusCode":200,"msg":""})");
    QTest::newRow("shared, message shown")
        << 200 << ok << true << std::optional<int>(200)
        << hint + Messages::translate(QStringLiteral("分享成功"));
    QTest::newRow("shared with a message code")
        << 200 << QStringLiteral(R"({"statusCode":200,"msg":"10069"})") << true
        << std::optional<int>(200) << hint + Messages::translate(QStringLiteral("10069"));
    QTest::newRow("shared quietly") << 200 << ok << false << std::optional<int>(200) << QString();
    // The HTTP request succeeds, but the envelope's 400 still yields a Reply with that status and
    // an "Error" notice carrying the message code.
    QTest::newRow("envelope refuses: only the shared check speaks")
        << 200 << QStringLiteral(R"({"statusCode":400,"msg":"10069"})") << true
        << std::optional<int>(400)
        << Messages::translate(QStringLiteral("Error")) + u'|' +
               Messages::translate(QStringLiteral("10069"));
    // An HTTP 500 yields no Reply at all, only the generic server-error notice.
    QTest::newRow("server error: none, the server-error notice")
        << 500 << QStringLiteral("oops") << true << std::optional<int>()
        << Messages::translate(QStringLiteral("错误")) + u'|' +
               Messages::translate(QStringLiteral("服务器错误,请稍后再试"));
}

void ReportsTest::share() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, showMessage);
    QFETCH(std::optional<int>, replyStatus);
    QFETCH(QString, notice);
    m_service.script("POST", "/api/add_new_torrent/", {status, body.toStdString()});
    QSignalSpy shown(&Notifier::instance(), &Notifier::shown);
    DownloadAPIProvider provider;
    const std::optional<Reply> reply =
        TestApp::await(provider.shareTorrentWithResolve(resolved(), showMessage));

    // An absent reply is mapped to an empty optional, so the rows with no reply and the rows with
    // a reply are checked by the same comparison.
    QCOMPARE(reply ? reply->status : std::optional<int>(), replyStatus);
    // The share body renames the key to "infohash" and always sends discovered_on as 0.
    QCOMPARE(bodyOf(m_service.last()), (QJsonObject{{"infohash", hash},
                                                    {"name", "Some <b>film</b>"},
                                                    {"size", qint64(5368709120)},
                                                    {"discovered_on", 0}}));
    QCOMPARE(TestApp::drainNotifications(shown),
             notice.isEmpty() ? QStringList{} : QStringList{notice});
}

QTEST_GUILESS_MAIN(ReportsTest)
#include "tst_reports.moc"
