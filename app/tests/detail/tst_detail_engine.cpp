/*
 * Drives the detail page against the real download engine and checks that no host named beside the
 * hash in the service's detail reply, neither the tracker given by tr= nor the seed given by ws=,
 * receives a connection. Three listeners on separate loopback addresses record each request's
 * first line and answer 404; one of them is the engine's own tracker, which reaches the engine
 * through a subscription list that the service double serves. initTestCase must run first: it
 * moves home and preferences into temporary directories, points the app at the double and waits
 * until the engine's configuration holds its own announce URL.
 */
#include "Core/Download/DownloadManager.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Global.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "common/entity/FileModel.h"
#include "pages/DetailScreen/DetailBinding.h"
#include "pages/DetailScreen/DetailController.h"
#include "toolkit/Router.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
// Generous: the machine may be busy building.
constexpr int longWait = 120000;
// Path at which the double serves the tracker list; TARVIO_TRACKER_SUBSCRIPTIONS joins it to the
// double's root.
constexpr const char* listPath = "/lists/raw/master/trackers.txt";
const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// An HTTP listener that notes the first line of every request and refuses it.
class Listener : public QTcpServer {
public:
    // Port 0 lets the system pick a free port, which url() reads back; listening can fail, so
    // initTestCase checks isListening.
    explicit Listener(const char* address) {
        listen(QHostAddress(QString::fromLatin1(address)), 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Loops because several connections may be pending when the signal fires.
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                // The socket deletes itself once the connection closes, from either side.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Only complete lines are recorded; a partial request line waits for a later
                    // readyRead.
                    if (!socket->canReadLine()) return;
                    lines << QString::fromLatin1(socket->readLine()).trimmed();
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url(const char* path) const {
        return QStringLiteral("http://%1:%2%3")
            .arg(serverAddress().toString())
            .arg(serverPort())
            .arg(QString::fromLatin1(path));
    }
    // Counted on accept, so a connection that never sends a line still shows up.
    int connections = 0;
    QStringList lines;
};
}  // namespace

// The detail page resolves its resource through the real engine: what the service puts
// beside the hash never becomes a host that the engine contacts.
class DetailEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serviceTrackersAreNotContacted();

private:
    QTemporaryDir m_home;
    QTemporaryDir m_prefs;
    ServiceDouble m_service;
    // The engine's own tracker list: its announce shows that the engine has asked trackers.
    Listener m_ownTracker{"127.0.0.1"};
    // Hosts that the service names in its reply.
    Listener m_namedTracker{"127.0.0.2"};
    Listener m_namedSeed{"127.0.0.3"};
    TestApp::Root m_root;
};

void DetailEngineTest::initTestCase() {
    QVERIFY(m_ownTracker.isListening());
    QVERIFY(m_namedTracker.isListening());
    QVERIFY(m_namedSeed.isListening());
    // HOME and the unset XDG variables keep every default path inside the temporary directory.
    qputenv("HOME", m_home.path().toUtf8());
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR"})
        qunsetenv(name);
    qputenv("DLENGINE_LOCAL_ONLY", "1");
    TestApp::usePreferences(m_prefs);
    const QString ownAnnounce = m_ownTracker.url("/announce");
    // The list body is a single line holding the own tracker's announce URL.
    m_service.script("GET", listPath, {200, ownAnnounce.toStdString() + "\n", "text/plain", false});
    qputenv("TARVIO_TRACKER_SUBSCRIPTIONS", (m_service.root() + listPath).c_str());
    Global::releaseURL = QString::fromStdString(m_service.apiUrl());
    DownloadManager::setDbPath(m_home.filePath(QStringLiteral("_downloads.db")));
    TestApp::await(DownloadManager::instance().init());
    // Polls the engine's configuration until the subscription has been fetched and its URL merged
    // into the trackers, so the test starts with the own tracker known.
    QTRY_VERIFY_WITH_TIMEOUT(
        TestApp::await(api::getConfig()).protocolConfig.bt.trackers.contains(ownAnnounce),
        longWait);
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    // Routes must be set before DetailBinding::open can navigate to the detail page.
    Router::instance().setRoutes(MyApp::routes());
}

void DetailEngineTest::cleanupTestCase() {
    // Leaving the detail page before ending task work releases its controller first.
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    TestApp::endTaskWork();
}

void DetailEngineTest::serviceTrackersAreNotContacted() {
    const QString extras = QStringLiteral("&tr=") + m_namedTracker.url("/announce") +
                           QStringLiteral("&ws=") + m_namedSeed.url("/seed");
    const QJsonObject detail{{"statusCode", 200},       {"magnet", hash + extras},
                             {"filename", "pack"},      {"total_size", 6},
                             {"average_rating", 0},     {"last_downloaded_at", QJsonValue::Null},
                             {"download_count", 0},     {"num_ratings", 0},
                             {"my_rating", 0},          {"favourited_count", 0},
                             {"keywords", QJsonArray{}}};
    m_service.script("GET", "/api/detail/",
                     {200, QJsonDocument(detail).toJson(QJsonDocument::Compact).toStdString()});
    FileModel file;
    file.id = 1;
    file.detailid = 7;
    file.filename = QStringLiteral("pack");
    DetailBinding::open(file);
    QPointer<DetailController> page =
        qobject_cast<DetailController*>(Router::instance().currentController());
    QVERIFY(page);
    // Waiting for the file name confirms the page has taken in the scripted reply.
    QTRY_COMPARE(page->fileName(), QStringLiteral("pack"));

    // Once the engine has announced the resolve to its own tracker, it has asked every
    // tracker that it was going to ask.
    const auto announced = [this] {
        for (const QString& line : std::as_const(m_ownTracker.lines))
            if (line.startsWith(QLatin1String("GET /announce?"))) return true;
        return false;
    };
    const auto namedHostsReached = [this] {
        return m_namedTracker.connections > 0 || m_namedSeed.connections > 0;
    };
    // Either condition ends the wait; if a named host is reached first, the checks below fail and
    // print what it received.
    QTRY_VERIFY_WITH_TIMEOUT(announced() || namedHostsReached(), longWait);
    // A further second lets a late connection to a named host arrive before counting.
    QTest::qWait(1000);
    // The received request lines become the failure message.
    QVERIFY2(m_namedTracker.connections == 0, qPrintable(m_namedTracker.lines.join(u'\n')));
    QVERIFY2(m_namedSeed.connections == 0, qPrintable(m_namedSeed.lines.join(u'\n')));
}

QTEST_MAIN(DetailEngineTest)
#include "tst_detail_engine.moc"
