#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr uid_t otherUid = 65534;

// A process of another user beside the channel: a forked child that takes `otherUid` and, to
// reach into the test's owner-only folder as a stranger could not, keeps root's file access
// only (the kernel still names it by its effective uid to its peers). It reports on a pipe:
// 'r' ready, 'c' per connection it accepts, 'd' when a peer sent it bytes, 'o' when a running
// instance answered it "ok", 'x' when it did not.
class OtherUser {
public:
    ~OtherUser() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_pipe >= 0) ::close(m_pipe);
        if (!m_listening.isEmpty()) QFile::remove(m_listening);
    }
    // Listens on `path`, in place of whatever socket an earlier run left there.
    bool listen(const QString& path) {
        QFile::remove(path);
        m_listening = path;
        return run(path, false);
    }
    // Connects to `path` and hands over one file.
    bool handOver(const QString& path) { return run(path, true); }
    // What it reported so far, waiting up to `waitMs` for the first report.
    QByteArray reports(int waitMs = 0) {
        QByteArray out;
        pollfd ready{m_pipe, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) <= 0) return out;
        char buffer[64];
        for (ssize_t n; (n = ::read(m_pipe, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }

private:
    bool run(const QString& path, bool connecting) {
        int ends[2];
        if (::pipe(ends) != 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (size_t(name.size()) >= sizeof address.sun_path) return false;
        std::copy(name.begin(), name.end(), address.sun_path);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            child(ends[1], address, connecting);
        }
        ::close(ends[1]);
        m_pipe = ends[0];
        ::fcntl(m_pipe, F_SETFL, O_NONBLOCK);
        return m_pid > 0 && (connecting || reports(10000).startsWith('r'));
    }

    static void send(int fd, const char* bytes, size_t size) {
        if (::write(fd, bytes, size) != ssize_t(size)) ::_exit(3);
    }

    // Only system calls from here: the child of a threaded process.
    [[noreturn]] static void child(int out, const sockaddr_un& address, bool connecting) {
        if (::setresgid(otherUid, otherUid, 0) != 0 || ::setresuid(otherUid, otherUid, 0) != 0)
            ::_exit(1);
        ::setfsuid(0);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto* raw = reinterpret_cast<const sockaddr*>(&address);
        if (connecting) {
            if (::connect(fd, raw, sizeof address) != 0) ::_exit(1);
            const char message[] = "{\"files\":[\"/etc/shadow\"]}\n";
            send(fd, message, sizeof message - 1);
            pollfd answer{fd, POLLIN, 0};
            char reply[8] = {};
            const bool ok = ::poll(&answer, 1, 5000) > 0 && ::read(fd, reply, sizeof reply) >= 2 &&
                            reply[0] == 'o' && reply[1] == 'k';
            send(out, ok ? "o" : "x", 1);
            ::_exit(0);
        }
        if (::bind(fd, raw, sizeof address) != 0 || ::listen(fd, 8) != 0) ::_exit(1);
        send(out, "r", 1);
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer < 0) continue;
            send(out, "c", 1);
            pollfd incoming{peer, POLLIN, 0};
            char byte;
            if (::poll(&incoming, 1, 2000) > 0 && ::read(peer, &byte, 1) == 1) send(out, "d", 1);
            ::close(peer);
        }
    }

    pid_t m_pid = -1;
    int m_pipe = -1;
    QString m_listening;
};

bool isRoot() {
    return ::geteuid() == 0;
}
}  // namespace

// One running client per user: real processes hand their files to the first one, and to no
// one else.
class InstanceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secondStartForwardsAndEnds();
    void crashedInstanceDoesNotBlockTheNext();
    void anotherUserFolderIsAnotherInstance();
    void noPrivateRuntimeFolderUsesTheDataFolder();
    void anotherUsersChannelIsNotUsed_data();
    void anotherUsersChannelIsNotUsed();
    void anotherUsersHandOverIsRefused();

private:
    QProcess* start(const QStringList& arguments, const QString& runtimeDir);
    QProcess* start(const QStringList& arguments, const QProcessEnvironment& environment);
    static QString readLine(QProcess* process);

    QTemporaryDir m_runtime;
    QTemporaryDir m_cwd;
    QList<QProcess*> m_processes;
};

QProcess* InstanceTest::start(const QStringList& arguments, const QString& runtimeDir) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return start(arguments, environment);
}

QProcess* InstanceTest::start(const QStringList& arguments,
                              const QProcessEnvironment& environment) {
    auto* process = new QProcess(this);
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

void InstanceTest::noPrivateRuntimeFolderUsesTheDataFolder() {
    if (!isRoot()) QSKIP("needs root to make a folder of another user");
    // No runtime folder in the environment, and the one Qt would default to was made by
    // someone else first: the shared temporary folder must not take its place.
    QTemporaryDir tmp, data;
    const QString taken = tmp.filePath(QStringLiteral("runtime-root"));
    QVERIFY(QDir().mkdir(taken));
    QCOMPARE(::chown(QFile::encodeName(taken).constData(), otherUid, otherUid), 0);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), tmp.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());

    QProcess* first = start({}, environment);
    QCOMPARE(readLine(first), QStringLiteral("primary"));
    const QString channel = data.filePath(QStringLiteral("tarvio/tarvio/instance"));
    QVERIFY(QFileInfo(channel + QStringLiteral("/tarvio.socket")).exists());
    QCOMPARE(QFile::permissions(channel) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(QDir(tmp.path()).entryList({QStringLiteral("tarvio*")}), QStringList());

    QProcess* second = start({QStringLiteral("a.torrent")}, environment);
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(second->readAll()).trimmed(), QStringLiteral("forwarded"));
    QCOMPARE(readLine(first), QStringLiteral("raise"));
}

void InstanceTest::anotherUsersChannelIsNotUsed_data() {
    QTest::addColumn<bool>("filesAreTheirs");
    // Lock and socket of the other user, as they would lie in a shared folder.
    QTest::newRow("their lock and socket") << true;
    // The names look like the user's own, the process behind the socket is not.
    QTest::newRow("their process behind our names") << false;
}

void InstanceTest::anotherUsersChannelIsNotUsed() {
    if (!isRoot()) QSKIP("needs root to act as another user");
    QFETCH(bool, filesAreTheirs);
    const QString socket = m_runtime.filePath(QStringLiteral("tarvio.socket"));
    const QString lockPath = m_runtime.filePath(QStringLiteral("tarvio.lock"));
    OtherUser other;
    QVERIFY(other.listen(socket));
    // A live lock, held by this test's own process.
    QLockFile lock(lockPath);
    QVERIFY(lock.tryLock(0));
    if (filesAreTheirs) {
        for (const QString& path : {socket, lockPath})
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), otherUid, otherUid), 0);
    }

    QProcess* probe = start({QStringLiteral("secret.torrent")}, m_runtime.path());
    QVERIFY(probe->waitForFinished(60000));
    // The client starts on its own, and says why.
    QCOMPARE(QString::fromUtf8(probe->readAllStandardOutput()).trimmed(), QStringLiteral("alone"));
    QVERIFY(probe->readAllStandardError().contains("running on its own"));
    QTest::qWait(500);
    const QByteArray reached = other.reports();
    QVERIFY2(!reached.contains('d'), reached.constData());
    if (filesAreTheirs) QVERIFY2(!reached.contains('c'), reached.constData());
}

void InstanceTest::anotherUsersHandOverIsRefused() {
    if (!isRoot()) QSKIP("needs root to act as another user");
    QProcess* first = start({}, m_runtime.path());
    QCOMPARE(readLine(first), QStringLiteral("primary"));
    OtherUser other;
    QVERIFY(other.handOver(m_runtime.filePath(QStringLiteral("tarvio.socket"))));
    QCOMPARE(other.reports(10000), QByteArray("x"));

    // The next line is the user's own hand-over: the stranger's was neither raised nor taken.
    QProcess* second = start({QStringLiteral("a.torrent")}, m_runtime.path());
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(second->readAll()).trimmed(), QStringLiteral("forwarded"));
    QCOMPARE(readLine(first), QStringLiteral("raise"));
    QCOMPARE(readLine(first),
             QStringLiteral("files %1/a.torrent").arg(QDir(m_cwd.path()).absolutePath()));
}

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_instance.moc"
