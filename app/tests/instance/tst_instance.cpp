#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// One running client per user: real processes hand their files to the first one.
class InstanceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartForwardsAndEnds();
    void crashedInstanceDoesNotBlockTheNext();
    void anotherUserFolderIsAnotherInstance();

private:
    QProcess* start(const QStringList& arguments, const QString& runtimeDir);
    static QString readLine(QProcess* process);

    QTemporaryDir m_runtime;
    QTemporaryDir m_cwd;
    QList<QProcess*> m_processes;
};

QProcess* InstanceTest::start(const QStringList& arguments, const QString& runtimeDir) {
    auto* process = new QProcess(this);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(m_cwd.path());
    process->start(QStringLiteral(PROBE), arguments);
    m_processes << process;
    return process;
}

QString InstanceTest::readLine(QProcess* process) {
    for (int i = 0; i < 100 && !process->canReadLine(); ++i) process->waitForReadyRead(100);
    return QString::fromUtf8(process->readLine()).trimmed();
}

void InstanceTest::init() {
    QFile::setPermissions(m_runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void InstanceTest::cleanup() {
    for (QProcess* process : std::as_const(m_processes)) {
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
    m_processes.clear();
}

void InstanceTest::secondStartForwardsAndEnds() {
    QProcess* first = start({}, m_runtime.path());
    QCOMPARE(readLine(first), QStringLiteral("primary"));

    QProcess* second =
        start({QStringLiteral("a.torrent"), QStringLiteral("file:///srv/b%20c.torrent")},
              m_runtime.path());
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(QString::fromUtf8(second->readAll()).trimmed(), QStringLiteral("forwarded"));

    QCOMPARE(readLine(first), QStringLiteral("raise"));
    // Relative paths are resolved where the second start ran, URLs become paths.
    QCOMPARE(readLine(first), QStringLiteral("files %1/a.torrent|/srv/b c.torrent")
                                  .arg(QDir(m_cwd.path()).absolutePath()));

    // A start without files only raises the running window.
    QProcess* third = start({}, m_runtime.path());
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(third->exitCode(), 0);
    QCOMPARE(readLine(first), QStringLiteral("raise"));

    const auto socket = QFileInfo(m_runtime.path() + QStringLiteral("/tarvio.socket"));
    QVERIFY(socket.exists());
    QCOMPARE(socket.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther |
                                     QFileDevice::ReadGroup | QFileDevice::WriteGroup),
             QFileDevice::Permissions());
}

void InstanceTest::crashedInstanceDoesNotBlockTheNext() {
    QProcess* first = start({}, m_runtime.path());
    QCOMPARE(readLine(first), QStringLiteral("primary"));
    first->kill();
    QVERIFY(first->waitForFinished(5000));

    QProcess* next = start({}, m_runtime.path());
    QCOMPARE(readLine(next), QStringLiteral("primary"));
}

void InstanceTest::anotherUserFolderIsAnotherInstance() {
    QTemporaryDir otherRuntime;
    QProcess* first = start({}, m_runtime.path());
    QCOMPARE(readLine(first), QStringLiteral("primary"));
    QProcess* other = start({}, otherRuntime.path());
    QCOMPARE(readLine(other), QStringLiteral("primary"));
}

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_instance.moc"
