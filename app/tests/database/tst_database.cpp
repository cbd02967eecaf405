/*
 * Tests TaskDatabase, the SQLite store of download task rows. The cases cover creating a version-5
 * file, tying repeated stores to one row through TaskRowId, and delivering errors through futures
 * as TaskDatabaseError. They also cover setting aside unreadable files, refusing writes to a file
 * of a newer version, the all-or-nothing storeAll and waiting out a short lock. Every test works
 * on _downloads.db in one QTemporaryDir, and cleanup removes it along with any set-aside copies.
 * Peek opens a second raw sqlite3 connection to build files and hold locks. reopened() reads rows
 * back through a fresh TaskDatabase with ids zeroed, so lists compare by content. TaskDatabase
 * calls return QFutures, which the tests wait on through waitForFinished, result() or errorOf.
 */
#include "Core/Download/Database/TaskDatabase.h"
#include "Core/Download/Database/TaskDatabaseError.h"
#include "TestApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <sqlite3.h>

#include <functional>

namespace {

// Every row shares the infohash, createAt and source, and savepath follows the name. Two calls
// with the same arguments therefore compare equal, which rowIdentity's expected lists rely on.
TaskRow task(const QString& name, const QString& status = QStringLiteral("DownloadStatus.IDLE")) {
    // id is not given, so it keeps its default; reopened() zeroes loaded ids to match.
    return TaskRow{.name = name,
                   .infohash = QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
                   .url = QString(),
                   .savepath = QStringLiteral("/downloads/") + name,
                   .createAt = 1700000000123,
                   .status = status,
                   .source = QStringLiteral("Source.Tarvio")};
}

// The rows as they come back from a fresh connection to the file, ids dropped.
QList<TaskRow> reopened(const QString& path) {
    // A separate connection that closes when this function returns, so what it reads is what
    // reached the file rather than anything still queued on the caller's database.
    TaskDatabase db;
    db.open(path).waitForFinished();
    QList<TaskRow> rows = db.load().result();
    // Autoincrement ids depend on insert history. Zeroing them lets rows compare with those built
    // by task().
    for (TaskRow& row : rows) row.id = 0;
    return rows;
}

// Another connection to the same file, for looking at what the store wrote.
struct Peek {
    sqlite3* db = nullptr;
    // sqlite3_open creates the file when it does not exist, which is how tests build hand-made
    // databases. encodeName gives the path in the local file-name encoding.
    explicit Peek(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    // Closing on destruction releases any lock; tests scope a Peek in a block so it is closed
    // before TaskDatabase opens the file.
    ~Peek() { sqlite3_close(db); }
    // Returns column 0 of the first result row as text, or an empty string when the query yields
    // no row.
    QString text(const char* sql) const {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        QString value;
        if (sqlite3_step(stmt) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return value;
    }
    void exec(const char* sql) const {
        // QCOMPARE marks the running test failed when SQLite refuses the statement.
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }
};

// What a coroutine awaiting the job catches.
template <class T>
QString errorOf(QFuture<T> future) {
    // Awaiting a QFuture inside a QCoro task rethrows the exception stored in the future, as
    // application coroutines meet it.
    auto wait = [](QFuture<T> f) -> QCoro::Task<> { co_await f; };
    try {
        // TestApp::await blocks until the coroutine ends; a TaskDatabaseError escapes from it and
        // is caught below.
        TestApp::await(wait(std::move(future)));
    } catch (const TaskDatabaseError& e) {
        return QString::fromUtf8(e.what());
    }
    // Empty when the job finished without error; the tests check for non-empty text or for a word
    // in it.
    return QString();
}

using Steps = std::function<void(TaskDatabase&, const QString& path)>;

}  // namespace

namespace QTest {
template <>
char* toString(const TaskRow& row) {
    // Lets QCOMPARE print mismatching rows field by field; id is left out, since compared rows
    // have their ids zeroed. QTest frees the qstrdup copy.
    return qstrdup(QStringLiteral("(%1, %2, %3, %4, %5, %6, %7)")
                       .arg(row.name, row.infohash, row.url, row.savepath)
                       .arg(row.createAt)
                       .arg(row.status, row.source)
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

// Required for QTest::addColumn<Steps> and QFETCH to carry the function through the data table.
Q_DECLARE_METATYPE(Steps)

class DatabaseTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    // m_dir lasts the whole case, so the database file and any set-aside copies are removed after
    // each test.
    void cleanup() {
        QFile::remove(path());
        QDir folder(m_dir.path());
        // The pattern matches the names unusableFileIsSetAside expects for set-aside copies.
        for (const QString& aside : folder.entryList({"_downloads.db.damaged-*"}))
            folder.remove(aside);
    }

    void createsTheTable();
    void opensAnExistingFileUnchanged();
    void rowIdentity_data();
    void rowIdentity();
    void failuresReachTheCaller();
    void unusableFileIsSetAside_data();
    void unusableFileIsSetAside();
    void newerFileIsNeverWritten();
    void storeAllIsOneTransaction();
    void waitsForABriefLock();

private:
    // Every test uses the same file name inside the case's folder.
    QString path() const { return m_dir.filePath(QStringLiteral("_downloads.db")); }
    QTemporaryDir m_dir;
};

void DatabaseTest::createsTheTable() {
    {
        TaskDatabase db;
        db.open(path()).waitForFinished();
        QVERIFY(db.isOpen());
        db.open(path()).waitForFinished();  // the same path again is the same connection
    }
    // Only owner read and write may remain; the User flags mirror the owner bits, and no group or
    // other bit may be set.
    QCOMPARE(QFile::permissions(path()) & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const Peek peek(path());
    // The exact stored CREATE text is compared, double space before savepath included. Any change
    // to the schema text fails here, and the hand-made files in other tests copy this text.
    QCOMPARE(peek.text("SELECT sql FROM sqlite_master WHERE name = 'downloads'"),
             QStringLiteral("CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, name "
                            "TEXT, infohash TEXT, url TEXT,  savepath TEXT, createAt INTEGER, "
                            "status TEXT, source TEXT)"));
    // 5 is the version a newly created file gets.
    QCOMPARE(peek.text("PRAGMA user_version"), QStringLiteral("5"));
}

void DatabaseTest::opensAnExistingFileUnchanged() {
    {
        const Peek peek(path());
        peek.exec(
            "CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
            "infohash TEXT, url TEXT,  savepath TEXT, createAt INTEGER, status TEXT, "
            "source TEXT)");
        // Version 3 with the same table: opening must accept it as it is.
        peek.exec("PRAGMA user_version = 3");
        // url and source are left out, so they are NULL; load must turn them into empty strings.
        peek.exec(
            "INSERT INTO downloads (name, infohash, savepath, createAt, status) "
            "VALUES ('old', 'magnet:?xt=urn:btih:ab', '/d/old', 5, 'DownloadStatus.Paused')");
    }
    const QList<TaskRow> rows = reopened(path());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].name, QStringLiteral("old"));
    QVERIFY(rows[0].url.isEmpty());
    QVERIFY(rows[0].source.isEmpty());
    QCOMPARE(rows[0].createAt, 5);
    // The version is still 3, so opening neither migrates nor stamps the file.
    QCOMPARE(Peek(path()).text("PRAGMA user_version"), QStringLiteral("3"));
}

void DatabaseTest::rowIdentity_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QList<TaskRow>>("expected");

    // The expected row after the rename: name and savepath changed, and status taken from this row
    // rather than the first store's IDLE.
    TaskRow renamed = task(QStringLiteral("a"), QStringLiteral("DownloadStatus.Downloading"));
    renamed.name = QStringLiteral("a renamed");
    renamed.savepath = QStringLiteral("/downloads/a renamed");

    QTest::newRow("two stores without waiting: one row")
        << Steps([](TaskDatabase& db, const QString&) {
               // Both stores share one id and the first is not awaited. The second must update the
               // row the first inserts, not add another.
               const TaskRowId id;
               db.store(id, task(QStringLiteral("a")));
               db.store(id, task(QStringLiteral("a"), QStringLiteral("DownloadStatus.Paused")));
               // drain() waits for every job queued on this database.
               db.drain().waitForFinished();
           })
        << QList<TaskRow>{task(QStringLiteral("a"), QStringLiteral("DownloadStatus.Paused"))};
    QTest::newRow("rename then store: the same row, other columns kept")
        << Steps([=](TaskDatabase& db, const QString&) {
               const TaskRowId id;
               db.store(id, task(QStringLiteral("a"))).waitForFinished();
               TaskRow change = renamed;
               // These fields differ in the second store yet the expected row keeps the originals.
               // An update of a stored row therefore writes only name, savepath and status.
               change.infohash = change.url = change.source = QStringLiteral("ignored");
               change.createAt = 1;
               db.store(id, change).waitForFinished();
           })
        << QList<TaskRow>{renamed};
    QTest::newRow("delete right after the first store: none")
        << Steps([](TaskDatabase& db, const QString&) {
               const TaskRowId id;
               // The remove is queued right behind the unfinished insert and still deletes that
               // row.
               db.store(id, task(QStringLiteral("a")));
               db.remove(id).waitForFinished();
           })
        << QList<TaskRow>{};
    QTest::newRow("a loaded task updates its row") << Steps([](TaskDatabase& db,
                                                               const QString& path) {
        // Each TaskRowId() is a fresh, unstored id, so both stores insert.
        db.store(TaskRowId(), task(QStringLiteral("a"))).waitForFinished();
        db.store(TaskRowId(), task(QStringLiteral("b"))).waitForFinished();
        TaskDatabase later;
        later.open(path).waitForFinished();
        const QList<TaskRow> rows = later.load().result();
        // An id made from a loaded row's id addresses that existing row.
        const TaskRowId second(rows.at(1).id);
        later.store(second, task(QStringLiteral("b"), QStringLiteral("DownloadStatus.Failed")));
        // Only the remove is awaited, yet the expected list holds the updated "b". Both jobs on
        // `later` must have reached the file before the remove's future finishes.
        later.remove(TaskRowId(rows.at(0).id)).waitForFinished();
    }) << QList<TaskRow>{task(QStringLiteral("b"), QStringLiteral("DownloadStatus.Failed"))};
    QTest::newRow("same name and folder, two tasks: two rows")
        << Steps([](TaskDatabase& db, const QString&) {
               // Identical contents under two fresh ids make two rows; identity comes from the id
               // object, not the row's fields.
               db.store(TaskRowId(), task(QStringLiteral("a")));
               db.store(TaskRowId(), task(QStringLiteral("a"))).waitForFinished();
           })
        << QList<TaskRow>{task(QStringLiteral("a")), task(QStringLiteral("a"))};
    QTest::newRow("a store after clearing brings nothing back")
        << Steps([](TaskDatabase& db, const QString&) {
               const TaskRowId id;
               db.store(id, task(QStringLiteral("a")));
               // After clear(), a store through an id whose row was cleared adds nothing, so the
               // file stays empty.
               db.clear();
               db.store(id, task(QStringLiteral("a"), QStringLiteral("DownloadStatus.Paused")))
                   .waitForFinished();
           })
        << QList<TaskRow>{};
}

void DatabaseTest::rowIdentity() {
    QFETCH(Steps, steps);
    QFETCH(QList<TaskRow>, expected);
    {
        // open() is not awaited; the steps' jobs are queued after it.
        TaskDatabase db;
        db.open(path());
        // The database is destroyed when this block ends, before the file is reopened.
        steps(db, path());
    }
    QCOMPARE(reopened(path()), expected);
    QCOMPARE(reopened(path()), expected);  // opening again changes nothing
}

void DatabaseTest::failuresReachTheCaller() {
    {
        QFile junk(path());
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    }
    QFile::remove(path());
    // A path that no file can take: the open fails, and nothing is moved or made.
    QVERIFY(QDir().mkpath(path()));
    TaskDatabase broken;
    // The open's future carries a TaskDatabaseError, and the database stays closed.
    QVERIFY(!errorOf(broken.open(path())).isEmpty());
    QVERIFY(!broken.isOpen());
    // Jobs on a database that never opened fail through their futures as well.
    QVERIFY(!errorOf(broken.clear()).isEmpty());
    // rmdir succeeds only on an empty folder, so the folder was neither replaced nor given
    // content.
    QVERIFY(QDir().rmdir(path()));

    TaskDatabase db;
    db.open(path()).waitForFinished();
    const Peek other(path());
    // The other connection holds an exclusive lock throughout errorOf. The store gives up with a
    // message containing "locked" instead of waiting forever.
    other.exec("BEGIN EXCLUSIVE");
    const TaskRowId id;
    QFuture<qint64> store = db.store(id, task(QStringLiteral("a")));
    QVERIFY(errorOf(store).contains("locked"));
    // A failed insert leaves the id unstored, so the next store inserts again.
    QVERIFY(!id.isStored());
    other.exec("COMMIT");
    // result() blocks until the job ends; a positive value is the new row id.
    QVERIFY(db.store(id, task(QStringLiteral("a"))).result() > 0);  // a later store still works
    QVERIFY(id.isStored());
}

void DatabaseTest::unusableFileIsSetAside_data() {
    QTest::addColumn<Steps>("damage");
    // Builds a file with the standard columns under the given table name and stamps the given
    // user_version.
    const auto table = [](const QString& file, const char* name, int version) {
        const Peek peek(file);
        peek.exec(QByteArray("CREATE TABLE ") + name +
                  " (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, infohash TEXT, url TEXT,  "
                  "savepath TEXT, createAt INTEGER, status TEXT, source TEXT)");
        peek.exec(("PRAGMA user_version = " + QByteArray::number(version)).constData());
    };
    // Bytes that are not an SQLite file at all.
    QTest::newRow("junk") << Steps([](TaskDatabase&, const QString& file) {
        QFile junk(file);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
    });
    // Right version but no downloads table.
    QTest::newRow("renamed table")
        << Steps([=](TaskDatabase&, const QString& file) { table(file, "downloads_old", 5); });
    // A downloads table at version 0, which the store does not accept.
    QTest::newRow("version 0 with a table")
        << Steps([=](TaskDatabase&, const QString& file) { table(file, "downloads", 0); });
    QTest::newRow("one overwritten page") << Steps([](TaskDatabase&, const QString& file) {
        {
            // A file made by the store itself, so it has the real schema and version.
            TaskDatabase writer;
            writer.open(file).waitForFinished();
        }
        {
            const Peek peek(file);
            // 2000 rows in one transaction make the file grow past eight pages of SQLite's default
            // 4096 bytes.
            peek.exec("BEGIN");
            for (int i = 0; i < 2000; ++i)
                peek.exec(
                    QByteArray("INSERT INTO downloads (name, infohash, savepath, createAt, "
                               "status) VALUES ('row " +
                               QByteArray::number(i) +
                               "', 'magnet:?xt=urn:btih:ab', '/d/x', 5, 'DownloadStatus.Paused')")
                        .constData());
            peek.exec("COMMIT");
        }
        QFile raw(file);
        QVERIFY(raw.open(QIODevice::ReadWrite));
        // Ensures the page overwritten below lies inside the file.
        QVERIFY(raw.size() > 8 * 4096);
        // Overwrites the sixth page with one repeated byte, leaving the header page intact so only
        // deeper reads find the damage.
        raw.seek(5 * 4096);
        raw.write(QByteArray(4096, '\x5a'));
    });
}

void DatabaseTest::unusableFileIsSetAside() {
    QFETCH(Steps, damage);
    const QDir folder(m_dir.path());
    // Only there to satisfy the Steps signature; the damage steps do not use it.
    TaskDatabase unused;
    damage(unused, path());
    QFile before(path());
    QVERIFY(before.open(QIODevice::ReadOnly));
    // A snapshot of the damaged bytes, to compare with the copy set aside.
    const QByteArray bytes = before.readAll();
    before.close();

    TaskDatabase db;
    db.open(path()).waitForFinished();
    QVERIFY(db.isOpen());
    // Kept as it was, beside the new file.
    const QStringList aside = folder.entryList({"_downloads.db.damaged-*"});
    // Exactly one set-aside copy is made per damaged open.
    QCOMPARE(aside.size(), 1);
    QFile kept(folder.filePath(aside.constFirst()));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Byte-identical, so the file was moved aside as it was, not repaired.
    QCOMPARE(kept.readAll(), bytes);
    // The new file is empty, takes rows and keeps them.
    QVERIFY(db.load().result().isEmpty());
    // The new file accepts an insert; a positive result is the row id.
    QVERIFY(db.store(TaskRowId(), task(QStringLiteral("new"))).result() > 0);
    db.drain().waitForFinished();
    QCOMPARE(reopened(path()), QList<TaskRow>{task(QStringLiteral("new"))});
    // The replacement file carries the current version 5.
    QCOMPARE(Peek(path()).text("PRAGMA user_version"), QStringLiteral("5"));
}

void DatabaseTest::newerFileIsNeverWritten() {
    {
        const Peek peek(path());
        peek.exec(
            "CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
            "infohash TEXT, url TEXT,  savepath TEXT, createAt INTEGER, status TEXT, "
            "source TEXT, rating INTEGER NOT NULL)");
        peek.exec(
            "INSERT INTO downloads (name, infohash, savepath, createAt, status, rating) "
            "VALUES ('later', 'magnet:?xt=urn:btih:ab', '/d/later', 5, 'DownloadStatus.Paused', "
            "3)");
        peek.exec("PRAGMA user_version = 6");
    }
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Snapshot before the store touches the file, to prove nothing was written.
    const QByteArray bytes = file.readAll();
    file.close();
    {
        TaskDatabase db;
        db.open(path()).waitForFinished();
        // Reading a newer file is allowed; writing is not.
        const QList<TaskRow> rows = db.load().result();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QStringLiteral("later"));
        // Inserts, updates of a loaded row, removes and clear all fail with a message containing
        // "newer".
        QVERIFY(errorOf(db.store(TaskRowId(), task(QStringLiteral("a")))).contains("newer"));
        QVERIFY(
            errorOf(db.store(TaskRowId(rows[0].id), task(QStringLiteral("b")))).contains("newer"));
        QVERIFY(errorOf(db.remove(TaskRowId(rows[0].id))).contains("newer"));
        QVERIFY(errorOf(db.clear()).contains("newer"));
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes are unchanged after the database is closed.
    QCOMPARE(file.readAll(), bytes);
    // A newer file is not treated as damaged either: nothing is set aside.
    QVERIFY(QDir(m_dir.path()).entryList({"_downloads.db.damaged-*"}).isEmpty());
}

void DatabaseTest::storeAllIsOneTransaction() {
    TaskDatabase db;
    db.open(path()).waitForFinished();
    const TaskRowId first;
    // Awaited, so "a" is committed before the lock is taken.
    db.store(first, task(QStringLiteral("a"))).waitForFinished();
    // The second update cannot be written while another connection holds the file: none is.
    const Peek other(path());
    other.exec("BEGIN EXCLUSIVE");
    // One update of the stored row and one insert through a fresh id, sent together.
    QList<std::pair<TaskRowId, TaskRow>> rows{
        {first, task(QStringLiteral("a"), QStringLiteral("DownloadStatus.Paused"))},
        {TaskRowId(), task(QStringLiteral("b"))}};
    // The batch fails as a whole with a "locked" message.
    QVERIFY(errorOf(db.storeAll(rows)).contains("locked"));
    other.exec("COMMIT");
    // Only the original IDLE "a" is in the file: the update did not half-apply and the insert did
    // not land.
    QCOMPARE(reopened(path()), QList<TaskRow>{task(QStringLiteral("a"))});
    // With the lock gone, the same list applies both changes, the update hitting the stored row.
    db.storeAll(rows).waitForFinished();
    QCOMPARE(reopened(path()),
             (QList<TaskRow>{task(QStringLiteral("a"), QStringLiteral("DownloadStatus.Paused")),
                             task(QStringLiteral("b"))}));
}

void DatabaseTest::waitsForABriefLock() {
    TaskDatabase db;
    db.open(path()).waitForFinished();
    const Peek other(path());
    other.exec("BEGIN EXCLUSIVE");
    // The timer fires on this thread, so the lock is released only while the event loop runs
    // inside QTRY_VERIFY.
    QTimer::singleShot(300, [&] { other.exec("COMMIT"); });
    const TaskRowId id;
    QFuture<qint64> store = db.store(id, task(QStringLiteral("a")));
    // The store is still pending when the lock goes away, and then succeeds. It waited out a 300
    // ms lock rather than failing at once.
    QTRY_VERIFY(store.isFinished());
    QVERIFY(store.result() > 0);
}

// Only a QCoreApplication is built; these tests need no GUI.
QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
