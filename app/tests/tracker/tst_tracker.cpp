/*
 * Tests tracker-list subscription against the real download engine, started on loopback. A
 * FileServer serves each subscribed list at its own URL and at CDN and proxy mirror paths, and
 * environment variables point the subscription code at that server. The engine's config is written
 * and read back through its API. initTestCase must run first: it sets the environment before the
 * mirror table is built, starts the engine and initialises the API. update() follows the task
 * manager's order: fetch, apply, putConfig only on change, then getConfig. The tests cover the
 * race among a list's candidates, merging with custom trackers, line filtering with its cap, and
 * when an update is due.
 */
#include "Core/Download/LibDlengine/LibDlengineBoot/LibdlengineBoot.h"
#include "Core/Download/LibDlengine/StartConfig.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Tracker/TrackerSubscription.h"
#include "FileServer.h"
#include "TestApp.h"

#include <QTemporaryDir>
#include <QTest>

using testsupport::FileServer;
using testsupport::ServedFile;

namespace {

// One tracker each of udp, http and wss, in the order a successful update must store them.
const QStringList goodTrackers{QStringLiteral("udp://tracker.one.test:1337/announce"),
                               QStringLiteral("http://tracker.two.test/announce"),
                               QStringLiteral("wss://tracker.three.test/announce")};

// The separator defaults to a newline. mergesListsAndCustomTrackers passes "\r\n" and "\r" to
// check other line endings.
std::string lines(const QStringList& trackers, const char* separator = "\n") {
    return trackers.join(QString::fromLatin1(separator)).toStdString();
}

// What one candidate of a list answers.
enum class Answer { Missing, Broken, Empty, Hostile, Good, SlowGood };

// A list that arrives after others have answered: padding makes it span several throttled
// chunks, and the padding itself is no tracker.
ServedFile slowGood() {
    // Each '#' line is 40000 bytes, which at 20000 bytes per second takes about two seconds to
    // arrive. The other candidates have answered by then.
    ServedFile file =
        ServedFile::bytes(lines(goodTrackers) + "\n" + std::string(40000, '#') + "\n");
    file.bytesPerSecond = 20000;
    return file;
}

// A fixed past time. Tests compare against it to see whether an update moved the timestamp.
const QDateTime lastUpdate = QDateTime::fromSecsSinceEpoch(1600000000);
const QStringList oldTrackers{QStringLiteral("udp://old.test:1/announce")};

}  // namespace

// Lets QList<Answer> serve as a QTest data column.
Q_DECLARE_METATYPE(Answer)

// The subscription through the real engine's proxy: each list's own URL and its two mirrors
// on the file server, the third mirror on a port that refuses.
class TrackerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void race_data();
    void race();
    void mergesListsAndCustomTrackers();
    void filtersLines();
    void dueRule_data();
    void dueRule();
    void cleanupTestCase();

private:
    // The list file `name` of the subscription, and where its candidates live.
    QString subscription(const QString& name) const;
    void serve(const QString& name, const QList<Answer>& answers);
    // Runs the update as the task manager does, writes it to the engine and reads it back.
    api::DownloaderConfig update(api::DownloaderConfig config);

    QTemporaryDir m_home;
    FileServer m_files;
};

// The list's own URL. Its path matches the first entry of serve()'s paths.
QString TrackerTest::subscription(const QString& name) const {
    return QString::fromStdString(m_files.url("/owner/lists/raw/master/" + name.toStdString()));
}

void TrackerTest::serve(const QString& name, const QList<Answer>& answers) {
    const std::string file = name.toStdString();
    // paths[i] receives answers[i], in the order of the race column: the list's own URL, the CDN
    // (/gh), then the proxy.
    const std::string paths[] = {"/owner/lists/raw/master/" + file, "/gh/owner/lists/" + file,
                                 "/proxy/owner/lists/master/" + file};
    for (int i = 0; i < answers.size(); ++i) {
        switch (answers[i]) {
            case Answer::Missing:
                m_files.fail(paths[i], 404);
                break;
            case Answer::Broken:
                m_files.fail(paths[i], 500);
                break;
            case Answer::Empty:
                m_files.serve(paths[i], ServedFile::bytes(""));
                break;
            case Answer::Hostile:
                // Lines that the filter must drop, so this candidate yields no trackers.
                m_files.serve(paths[i],
                              ServedFile::bytes("javascript:alert(1)\nfile:///etc/passwd\n"
                                                "udp://\n# comment\n"));
                break;
            case Answer::Good:
                m_files.serve(paths[i], ServedFile::bytes(lines(goodTrackers)));
                break;
            case Answer::SlowGood:
                m_files.serve(paths[i], slowGood());
                break;
        }
    }
}

void TrackerTest::initTestCase() {
    // Config files land under the temporary HOME, with no XDG override to redirect them.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DOCUMENTS_DIR");
    qputenv("DLENGINE_LOCAL_ONLY", "1");
    // The file server's host and port, used below as the code host and as the root of the CDN and
    // proxy mirrors.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(m_files.port());
    const QString root = QStringLiteral("http://") + host;
    QStringList subscriptions;
    for (const char* name : {"race.txt", "one.txt", "two.txt", "mixed.txt"})
        subscriptions.append(subscription(QString::fromLatin1(name)));
    // Read once, when the mirror table is first built.
    qputenv("TARVIO_TRACKER_SUBSCRIPTIONS", subscriptions.join(u';').toUtf8());
    qputenv("TARVIO_TRACKER_CODE_HOST", host.toUtf8());
    qputenv("TARVIO_TRACKER_CDN", (root + QStringLiteral("/gh")).toUtf8());
    qputenv("TARVIO_TRACKER_PROXY", (root + QStringLiteral("/proxy")).toUtf8());
    // Port 9 on loopback is the mirror that refuses connections.
    qputenv("TARVIO_TRACKER_PROXY_MIRROR", "http://127.0.0.1:9/mirror");
    // Confirms that the mirror table picked up the environment.
    QCOMPARE(TrackerSubscription::defaultSubscribeUrls(), subscriptions);

    StartConfig config;
    config.network = QStringLiteral("tcp");
    // Port 0 lets the system pick a free port, and start() resolves to the port actually used.
    config.address = QStringLiteral("127.0.0.1:0");
    config.apiToken = StartConfig::newApiToken();
    const qint64 port = TestApp::await(LibdlengineBoot::instance().start(config));
    QVERIFY(port > 0);
    // Must come before any api:: call in the tests.
    api::init(QStringLiteral("127.0.0.1:%1").arg(port), config.apiToken);
}

api::DownloaderConfig TrackerTest::update(api::DownloaderConfig config) {
    const auto fetched =
        TestApp::await(TrackerSubscription::fetchSubscribed(config.extra.bt.trackerSubscribeUrls));
    // putConfig is sent only when apply reports a change. The config is always read back, so a
    // failed fetch shows what the engine still holds.
    if (TrackerSubscription::apply(config, fetched, QDateTime::currentDateTime()))
        TestApp::await(api::putConfig(config));
    return TestApp::await(api::getConfig());
}

void TrackerTest::race_data() {
    QTest::addColumn<QList<Answer>>("answers");  // the list's own URL, CDN, proxy
    QTest::addColumn<bool>("updated");
    using enum Answer;
    // The own URL gives 404 and the CDN an empty body. The proxy answers slowly but well, and the
    // refused third mirror does not block it.
    QTest::newRow("404, empty and refused lose to a slow good mirror")
        << QList<Answer>{Missing, Empty, SlowGood} << true;
    QTest::newRow("hostile lines lose to a slow good mirror")
        << QList<Answer>{Hostile, Missing, SlowGood} << true;
    QTest::newRow("the list itself answers") << QList<Answer>{Good, Broken, Missing} << true;
    // No candidate yields trackers, so apply reports no change and the old list and timestamp
    // stay.
    QTest::newRow("all failing: the old list and time stay")
        << QList<Answer>{Missing, Broken, Hostile} << false;
}

void TrackerTest::race() {
    QFETCH(QList<Answer>, answers);
    QFETCH(bool, updated);
    serve(QStringLiteral("race.txt"), answers);
    // Seeds the engine with the old trackers and the fixed time, so each row starts from the same
    // stored state.
    api::DownloaderConfig config = TestApp::await(api::getConfig());
    config.extra.bt.trackerSubscribeUrls = {subscription(QStringLiteral("race.txt"))};
    config.extra.bt.subscribeTrackers = oldTrackers;
    config.extra.bt.lastTrackerUpdateTime = lastUpdate;
    // With no custom trackers, the engine's tracker list equals the subscribed list.
    config.extra.bt.customTrackers = {};
    config.protocolConfig.bt.trackers = oldTrackers;
    TestApp::await(api::putConfig(config));

    const api::DownloaderConfig stored = update(config);
    const QStringList expected = updated ? goodTrackers : oldTrackers;
    QCOMPARE(stored.extra.bt.subscribeTrackers, expected);
    QCOMPARE(stored.protocolConfig.bt.trackers, expected);
    // The timestamp equals lastUpdate only when nothing was updated.
    QCOMPARE(stored.extra.bt.lastTrackerUpdateTime.value() == lastUpdate, !updated);
}

void TrackerTest::mergesListsAndCustomTrackers() {
    const QString shared = QStringLiteral("udp://shared.test:80/announce");
    const QString custom = QStringLiteral("http://custom.test/announce");
    // one.txt uses CRLF and two.txt bare CR line endings. "shared" appears in both lists and among
    // the custom trackers.
    m_files.serve("/owner/lists/raw/master/one.txt",
                  ServedFile::bytes(lines({goodTrackers[0], shared}, "\r\n")));
    m_files.serve("/owner/lists/raw/master/two.txt",
                  ServedFile::bytes(lines({shared, goodTrackers[1]}, "\r")));
    api::DownloaderConfig config = TestApp::await(api::getConfig());
    // A list without mirrors is never fetched, and what it gave before goes.
    const QString unknown = QString::fromStdString(m_files.url("/elsewhere/list.txt"));
    m_files.serve("/elsewhere/list.txt", ServedFile::bytes("udp://unknown.test:1/announce"));
    config.extra.bt.trackerSubscribeUrls = {subscription(QStringLiteral("one.txt")), unknown,
                                            subscription(QStringLiteral("two.txt"))};
    config.extra.bt.subscribeTrackers = {QStringLiteral("udp://unknown.test:1/announce")};
    config.extra.bt.customTrackers = {custom, shared};

    const api::DownloaderConfig stored = update(config);
    // Lists are merged in subscription order, keeping the first appearance of each tracker, so
    // "shared" is stored once.
    QCOMPARE(stored.extra.bt.subscribeTrackers,
             (QStringList{goodTrackers[0], shared, goodTrackers[1]}));
    // Custom trackers follow the subscribed ones, and "shared" is not repeated.
    QCOMPARE(stored.protocolConfig.bt.trackers,
             (QStringList{goodTrackers[0], shared, goodTrackers[1], custom}));
    QCOMPARE(m_files.requests("/elsewhere/list.txt"), 0);

    // Nothing subscribed: the custom trackers alone, and the time moves on.
    config = stored;
    // With nothing subscribed, the engine list holds only the custom trackers, in their own order,
    // and the update time still advances.
    config.extra.bt.trackerSubscribeUrls = {};
    const api::DownloaderConfig emptied = update(config);
    QVERIFY(emptied.extra.bt.subscribeTrackers.isEmpty());
    QCOMPARE(emptied.protocolConfig.bt.trackers, (QStringList{custom, shared}));
    QVERIFY(emptied.extra.bt.lastTrackerUpdateTime > stored.extra.bt.lastTrackerUpdateTime);
}

void TrackerTest::filtersLines() {
    // A trimmed line and its duplicate yield one entry. Upper-case schemes and ws are kept. Other
    // schemes, a bare scheme, spaces, HTML and a line longer than 300 characters are dropped.
    const QString body = QStringLiteral(
                             "  udp://trimmed.test:6969/announce  \r\n\r\n"
                             "udp://trimmed.test:6969/announce\n"
                             "HTTPS://Upper.test/announce\n"
                             "ws://socket.test/announce\n"
                             "javascript:alert(1)\nfile:///etc/passwd\nmagnet:?xt=urn:btih:00\n"
                             "udp://\nhttp:// spaced.test/announce\nudp://a b.test:1/announce\n"
                             "<img src=http://x.test/a.png>\n") +
                         QStringLiteral("http://long.test/") + QString(300, u'a') + u'\n';
    QCOMPARE(TrackerSubscription::parseTrackers(body),
             (QStringList{QStringLiteral("udp://trimmed.test:6969/announce"),
                          QStringLiteral("HTTPS://Upper.test/announce"),
                          QStringLiteral("ws://socket.test/announce")}));

    QString many;
    // 600 valid lines. The last kept entry is t499, so the first 500 are kept, in order.
    for (int i = 0; i < 600; ++i) many += QStringLiteral("udp://t%1.test:1/announce\n").arg(i);
    const QStringList capped = TrackerSubscription::parseTrackers(many);
    QCOMPARE(capped.size(), TrackerSubscription::maxTrackers);
    QCOMPARE(capped.last(), QStringLiteral("udp://t499.test:1/announce"));

    // The cap holds for the whole subscription too.
    m_files.serve("/owner/lists/raw/master/one.txt", ServedFile::bytes(many.toStdString()));
    QString more;
    for (int i = 0; i < 100; ++i) more += QStringLiteral("udp://other%1.test:1/announce\n").arg(i);
    m_files.serve("/owner/lists/raw/master/two.txt", ServedFile::bytes(more.toStdString()));
    const auto fetched = TestApp::await(TrackerSubscription::fetchSubscribed(
        {subscription(QStringLiteral("one.txt")), subscription(QStringLiteral("two.txt"))}));
    QCOMPARE(fetched.value(), capped);
}

void TrackerTest::dueRule_data() {
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<std::optional<qint64>>("hoursAgo");
    QTest::addColumn<bool>("due");
    // An update is due when it has never run, when the last one is at least 24 hours old, or when
    // the stored time lies in the future. With automatic update off, it is never due.
    QTest::newRow("never updated") << true << std::optional<qint64>() << true;
    QTest::newRow("23 hours ago") << true << std::optional<qint64>(23) << false;
    QTest::newRow("24 hours ago") << true << std::optional<qint64>(24) << true;
    QTest::newRow("in the future") << true << std::optional<qint64>(-5) << true;
    QTest::newRow("automatic update off") << false << std::optional<qint64>() << false;
}

void TrackerTest::dueRule() {
    QFETCH(bool, automatic);
    QFETCH(std::optional<qint64>, hoursAgo);
    QFETCH(bool, due);
    const QDateTime now = QDateTime::currentDateTime();
    api::ExtraConfigBt bt;
    bt.autoUpdateTrackers = automatic;
    // A negative hours value, as in the future row, gives a time after now.
    if (hoursAgo) bt.lastTrackerUpdateTime = now.addSecs(-*hoursAgo * 3600);
    QCOMPARE(TrackerSubscription::isDue(bt, now), due);
}

void TrackerTest::cleanupTestCase() {
    // The mirrors that lost a race are still being asked: their requests end before the
    // process does.
    QTRY_VERIFY(api::engineApiIdle());
}

QTEST_GUILESS_MAIN(TrackerTest)
#include "tst_tracker.moc"
