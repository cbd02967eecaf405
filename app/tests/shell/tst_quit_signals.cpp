#include "Core/Download/DownloadManager.h"
#include "EngineDouble.h"
#include "ServiceDouble.h"
#include "TestApp.h"
#include "common/utils/QuitSignals.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QProcess>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <csignal>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
int standInStops() {
    QLibrary standIn(QCoreApplication::applicationDirPath() +
                     QStringLiteral("/libstand_in_api_dlengine.so"));
    const auto stops = reinterpret_cast<int (*)()>(standIn.resolve("StandInStops"));
    return stops ? stops() : -1;
}

// The client as far as the quit path goes: its task manager over the stand-in engine and the
// signal hook of main(); prints "ready", then, once the event loop has ended, how often the
// engine was stopped.
int runChild(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    TestApp::usePreferences(dir);
    DownloadManager::setDbPath(dir.filePath(QStringLiteral("_downloads.db")));
    ServiceDouble engine;
    engine.scriptFallback({200, EngineDouble::ok()});
    engine.script("GET", "/api/v1/config", {200, EngineDouble::config(dir.path(), 3)});
    EngineDouble::useStandIn(engine);
    TestApp::await(DownloadManager::instance().init());
    QuitSignals::install();
    std::puts("ready");
    std::fflush(stdout);
    const int code = QCoreApplication::exec();
    std::printf("stops=%d\n", standInStops());
    std::fflush(stdout);
    return code;
}
}  // namespace

// A signal from outside (a logout, kill, Ctrl-C) ends the client through its quit path.
class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void signalTakesTheQuitPath_data();
    void signalTakesTheQuitPath();
};

void QuitSignalsTest::signalTakesTheQuitPath_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void QuitSignalsTest::signalTakesTheQuitPath() {
    QFETCH(int, signal);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 20000);
    QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));
    QCOMPARE(::kill(pid_t(child.processId()), signal), 0);
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAll().trimmed(), QByteArray("stops=1"));
}

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) return runChild(argc, argv);
    QGuiApplication app(argc, argv);
    QuitSignalsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quit_signals.moc"
