/*
 * Unit tests for the client's core pieces: reading and writing the sign-in record as JSON, log
 * line format and log file appending, the event bus, text helpers for sizes, durations and icons,
 * the anyOk task combinator, window centring, and URL launching. QTest runs CoreTest's private
 * slots in declaration order. Each slot ending in _data fills a table, and QTest feeds its rows
 * one at a time to the slot of the same name without the suffix. Some tests share process-wide
 * state: the EventManager singleton, the Secrets list, and the PATH variable, which the last test
 * changes and then restores. Asynchronous code is run to completion with TestApp::await, or by
 * spinning the event loop with qWait and the QTRY macros.
 */
#include "Core/Log/Logger.h"
#include "Global.h"
#include "TestApp.h"
#include "common/Event/EventManager.h"
#include "common/Event/Events.h"
#include "common/entity/JsonReadError.h"
#include "common/entity/SignInModel.h"
#include "common/utils/AppLauncher.h"
#include "common/utils/Secrets.h"
#include "common/utils/WindowManager.h"
#include "common/utils/utils.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Registers std::chrono::milliseconds with Qt's meta-type system, which QTest::addColumn and
// QFETCH need before they can store and fetch the duration column.
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class CoreTest : public QObject {
    Q_OBJECT
private slots:
    // Each _data slot builds a table, and QTest runs the matching slot once per row, which reads
    // the columns with QFETCH.
    void signInRecordReading_data();
    void signInRecordReading();
    void defaultRecordJson();
    void logLineFormat();
    void logAppendsAcrossRestarts();
    void logLinesStayWholeAcrossThreads();
    void eventsAreDeliveredLater();
    void eventSubscriptionsEnd();
    void sizeText_data();
    void sizeText();
    void duration_data();
    void duration();
    void icons_data();
    void icons();
    void anyOk();
    void centring_data();
    void centring();
    void launcherNeedsAUriAndAHandler();
    void launcherHandsOverTheEncodedLink();
};

// Returns an empty object when the text is not valid JSON or not a JSON object, so a typo in an
// expected literal makes the comparison fail rather than throw.
static QJsonObject parse(const char* text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

void CoreTest::signInRecordReading_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QList<qint64>>("favorites");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("autoRecommend");

    // Rows with no profile locale expect the current locale, so the expectation follows whatever
    // Global::localeName returns on the machine running the test.
    const QString cur = Global::localeName();
    QTest::newRow("complete") << R"({"msg":1,"token":"t","username":"u","userid":7,
        "profile":{"locale":"zh_CN","autoRecommend":true},"favorite_list":[3,4],"extra":1})"
                              << true << QList<qint64>{3, 4} << "zh_CN" << true;
    // An absent, null or empty profile or favourite list reads as the defaults: no favourites, the
    // current locale and autoRecommend false.
    QTest::newRow("no profile, no favourites")
        << R"({"msg":1,"token":"t","username":"u","userid":7})" << true << QList<qint64>{} << cur
        << false;
    QTest::newRow("null profile and favourites")
        << R"({"msg":1,"token":"t","username":"u","userid":7,"profile":null,"favorite_list":null})"
        << true << QList<qint64>{} << cur << false;
    QTest::newRow("profile without keys")
        << R"({"msg":1,"token":"t","username":"u","userid":7,"profile":{}})" << true
        << QList<qint64>{} << cur << false;
    // From here on each row must make fromJson throw, and the favourites, locale and autoRecommend
    // columns are not read.
    QTest::newRow("missing msg") << R"({"token":"t","username":"u","userid":7})" << false
                                 << QList<qint64>{} << "" << false;
    QTest::newRow("null token") << R"({"msg":1,"token":null,"username":"u","userid":7})" << false
                                << QList<qint64>{} << "" << false;
    // Integers are checked strictly: a numeric string or a number with a fractional part is
    // rejected rather than converted.
    QTest::newRow("userid as text") << R"({"msg":1,"token":"t","username":"u","userid":"7"})"
                                    << false << QList<qint64>{} << "" << false;
    QTest::newRow("fractional msg") << R"({"msg":1.5,"token":"t","username":"u","userid":7})"
                                    << false << QList<qint64>{} << "" << false;
    QTest::newRow("favourite not an integer")
        << R"({"msg":1,"token":"t","username":"u","userid":7,"favorite_list":["3"]})" << false
        << QList<qint64>{} << "" << false;
    QTest::newRow("profile not an object")
        << R"({"msg":1,"token":"t","username":"u","userid":7,"profile":"en_US"})" << false
        << QList<qint64>{} << "" << false;
    QTest::newRow("locale of the wrong type")
        << R"({"msg":1,"token":"t","username":"u","userid":7,"profile":{"locale":5}})" << false
        << QList<qint64>{} << "" << false;
}

void CoreTest::signInRecordReading() {
    QFETCH(QString, json);
    QFETCH(bool, readable);
    QFETCH(QList<qint64>, favorites);
    QFETCH(QString, locale);
    QFETCH(bool, autoRecommend);
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // Guards the table itself: if a JSON literal failed to parse, the empty object could make a
    // throwing row pass for the wrong reason.
    QVERIFY(!object.isEmpty());
    if (!readable) {
        QVERIFY_THROWS_EXCEPTION(JsonReadError, SignInResultModel::fromJson(object));
        return;
    }
    const SignInResultModel record = SignInResultModel::fromJson(object);
    // Every readable row uses the same token and userid; only the favourites and profile columns
    // vary between rows.
    QCOMPARE(record.token, QStringLiteral("t"));
    QCOMPARE(record.userid, 7);
    QCOMPARE(record.favoriteList, favorites);
    QCOMPARE(record.profile.locale, locale);
    QCOMPARE(record.profile.autoRecommend, autoRecommend);
    // What is written reads back as the same record.
    QCOMPARE(SignInResultModel::fromJson(record.toJson()), record);
}

// The default record writes locale "en_US" and an empty favourite list, whereas reading a record
// with no locale gives the current locale.
void CoreTest::defaultRecordJson() {
    const QJsonObject json = SignInResultModel().toJson();
    QCOMPARE(json, parse(R"({"msg":0,"token":"","username":"","userid":0,
        "profile":{"locale":"en_US","autoRecommend":false},"favorite_list":[]})"));
}

void CoreTest::logLineFormat() {
    // The fixed timestamp shows that milliseconds are padded to three digits: 89 ms prints as
    // .089.
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    QCOMPARE(Logger::format(Logger::Level::Info, time, QStringLiteral("hello")),
             QStringLiteral("[I] TIME: 2026-03-04T05:06:07.089 hello"));
    // Maps and lists are written as compact JSON and plain values as their text. Each level has
    // its own tag, and Fatal is the only tag spelled out in full here.
    QCOMPARE(Logger::format(Logger::Level::Error, time, QVariantMap{{"a", 1}, {"b", "x"}}),
             QStringLiteral(R"([E] TIME: 2026-03-04T05:06:07.089 {"a":1,"b":"x"})"));
    QCOMPARE(Logger::format(Logger::Level::Fatal, time, QVariantList{1, "two"}),
             QStringLiteral(R"([FATAL] TIME: 2026-03-04T05:06:07.089 [1,"two"])"));
    QCOMPARE(Logger::format(Logger::Level::Trace, time, 42),
             QStringLiteral("[T] TIME: 2026-03-04T05:06:07.089 42"));
}

void CoreTest::logAppendsAcrossRestarts() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("client.log"));
    // Secrets::add registers a value that the logger replaces with *** when it writes a line. The
    // registration is process-wide and stays in place for later tests.
    Secrets::add(QStringLiteral("s3cret-token-value"));
    {
        // Each Logger lives in its own scope, so it is destroyed before the next one opens the
        // same path and before the file is read.
        Logger first;
        QVERIFY(first.open(path));
        first.i(QStringLiteral("first run"));
    }
    {
        Logger second;
        QVERIFY(second.open(path));
        second.w(QStringLiteral("second run with s3cret-token-value"));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Two lines show that the second open appended to the file instead of truncating the first
    // run's output.
    QCOMPARE(lines.size(), 2);
    const QRegularExpression shape(
        QStringLiteral(R"(^\[(I|W)\] TIME: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} (.*)$)"));
    QCOMPARE(shape.match(lines[0]).captured(2), QStringLiteral("first run"));
    QCOMPARE(shape.match(lines[1]).captured(2), QStringLiteral("second run with ***"));
}

void CoreTest::logLinesStayWholeAcrossThreads() {
    QTemporaryDir dir;
    Logger logger;
    QVERIFY(logger.open(dir.filePath(QStringLiteral("client.log"))));
    // 4 writers × 500 lines gives 2000 expected lines. Each message repeats its text 8 times,
    // which makes the lines long enough that unsynchronised writes would likely interleave.
    constexpr int threads = 4, lines = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&logger, t] {
            for (int i = 0; i < lines; ++i)
                logger.e(QStringLiteral("writer %1 line %2 ").arg(t).arg(i).repeated(8));
        });
    for (auto& writer : writers) writer.join();
    QFile file(logger.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList written = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(written.size(), threads * lines);
    const QRegularExpression whole(
        QStringLiteral(R"(^\[E\] TIME: \S+ (writer (\d) line (\d+) ){8}$)"));
    for (const QString& line : written) QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
}

void CoreTest::eventsAreDeliveredLater() {
    // The context scopes these subscriptions on the shared singleton and is destroyed when the
    // test returns.
    QObject context;
    int logins = 0, profileA = 0, profileB = 0;
    auto& bus = EventManager::instance();
    bus.on<LogInEvent>(&context, [&] { ++logins; });
    bus.on<ProfileModelChangeEvent>(&context, [&] { ++profileA; });
    bus.on<ProfileModelChangeEvent>(&context, [&] { ++profileB; });

    // fire queues delivery on the event loop instead of calling handlers in place, and
    // QTRY_COMPARE spins the loop until the handler has run.
    bus.fire<ProfileModelChangeEvent>();
    QCOMPARE(profileA, 0);  // never inside the firing call
    QTRY_COMPARE(profileA, 1);
    QCOMPARE(profileB, 1);
    bus.fire<LogOutEvent>();
    // 20 ms of event processing gives a wrongly routed LogOutEvent the chance to reach the
    // LogInEvent handler, whose count must stay at zero.
    QTest::qWait(20);
    QCOMPARE(logins, 0);
}

void CoreTest::eventSubscriptionsEnd() {
    auto& bus = EventManager::instance();
    int calls = 0;
    auto context = std::make_unique<QObject>();
    auto subscription = bus.on<LogOutEvent>(context.get(), [&] { ++calls; });
    QVERIFY(subscription.isActive());
    bus.fire<LogOutEvent>();
    subscription.cancel();  // cancelled after firing, before delivery
    QTest::qWait(20);
    // Zero shows that the subscription is checked when the queued event is delivered, not when it
    // is fired.
    QCOMPARE(calls, 0);

    // The handle of this second subscription is discarded, so only the destruction of the context
    // is relied on to end it.
    bus.on<LogOutEvent>(context.get(), [&] { ++calls; });
    context.reset();  // the context's end ends its subscriptions
    bus.fire<LogOutEvent>();
    QTest::qWait(20);
    QCOMPARE(calls, 0);
}

void CoreTest::sizeText_data() {
    QTest::addColumn<QVariant>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1024 the count stays in B with two decimals, and 1024 switches to KB.
    QTest::newRow("0") << QVariant(0) << "0.00 B";
    QTest::newRow("512") << QVariant(512) << "512.00 B";
    QTest::newRow("1023") << QVariant(1023) << "1023.00 B";
    QTest::newRow("1024") << QVariant(1024) << "1.00 KB";
    QTest::newRow("1536") << QVariant(1536.0) << "1.50 KB";
    QTest::newRow("1 MiB") << QVariant(qint64(1048576)) << "1.00 MB";
    // 1073741823 / 1048576 = 1023.999999…, which stays in MB but rounds to 1024.00 at two
    // decimals.
    QTest::newRow("just below 1 GiB") << QVariant(qint64(1073741823)) << "1024.00 MB";
    QTest::newRow("1 GiB") << QVariant(qint64(1073741824)) << "1.00 GB";
    // 5 << 40 bytes is 5 × 1024 GB. GB is the largest unit, so the result prints as 5120.00 GB.
    QTest::newRow("5 TiB") << QVariant(qint64(5) << 40) << "5120.00 GB";
    // Non-numeric variants, including a numeric string, give "0KB", with no decimals and no space.
    QTest::newRow("text") << QVariant(QStringLiteral("12")) << "0KB";
    QTest::newRow("nothing") << QVariant() << "0KB";
}

void CoreTest::sizeText() {
    QFETCH(QVariant, bytes);
    QFETCH(QString, text);
    QCOMPARE(Utils::GetSizeStr(bytes), text);
}

void CoreTest::duration_data() {
    QTest::addColumn<std::chrono::milliseconds>("duration");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 s") << std::chrono::milliseconds(59s) << "00:00:59";
    QTest::newRow("3661 s") << std::chrono::milliseconds(3661s) << "01:01:01";
    // 61999 ms is truncated to 61 s rather than rounded, which gives 00:01:01.
    QTest::newRow("fraction dropped") << std::chrono::milliseconds(61999) << "00:01:01";
    // Hours do not wrap at 24 and may grow past two digits.
    QTest::newRow("100 h") << std::chrono::milliseconds(100h) << "100:00:00";
    QTest::newRow("zero") << std::chrono::milliseconds(0) << "00:00:00";
}

void CoreTest::duration() {
    QFETCH(std::chrono::milliseconds, duration);
    QFETCH(QString, text);
    QCOMPARE(Utils::FormatDuration(duration), text);
}

void CoreTest::icons_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("icon");
    QTest::newRow("mkv") << "mkv"
                         << "movie";
    QTest::newRow("3g2") << "3g2"
                         << "movie";
    QTest::newRow("flac") << "flac"
                          << "music_note";
    QTest::newRow("dng") << "dng"
                         << "image";
    QTest::newRow("xlsx") << "xlsx"
                          << "description";
    QTest::newRow("gz") << "gz"
                        << "archive";
    QTest::newRow("torrent") << "torrent"
                             << "folder";
    // The lookup matches only exact lower-case extensions without a dot. Upper case, a leading
    // dot, an empty string and unlisted types all fall back to "folder".
    QTest::newRow("upper case") << "MP4"
                                << "folder";
    QTest::newRow("with dot") << ".mp4"
                              << "folder";
    QTest::newRow("empty") << ""
                           << "folder";
}

void CoreTest::icons() {
    QFETCH(QString, extension);
    QFETCH(QString, icon);
    QCOMPARE(Utils::getIcon(extension), icon);
}

namespace {
// Resolves to value after ms milliseconds using a single-shot QTimer, or throws "failed <value>"
// if fail is set, so each test controls both the order and the outcome of the tasks.
QCoro::Task<int> after(int ms, int value, bool fail = false) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    if (fail) throw std::runtime_error("failed " + std::to_string(value));
    co_return value;
}

// Runs the task to completion and returns its exception message, or an empty string if it finished
// normally.
QString errorOf(QCoro::Task<int> task) {
    try {
        TestApp::await(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The elements of a std::initializer_list are const and cannot be moved from, so the move-only
// tasks are pushed into the vector one at a time.
std::vector<QCoro::Task<int>> tasks(QCoro::Task<int> a, QCoro::Task<int> b) {
    std::vector<QCoro::Task<int>> list;
    list.push_back(std::move(a));
    list.push_back(std::move(b));
    return list;
}
}  // namespace

void CoreTest::anyOk() {
    // anyOk yields the first task that succeeds and ignores earlier failures: task 1 fails at 5
    // ms, and task 2's value arrives at 30 ms.
    QCOMPARE(TestApp::await(Utils::anyOk(tasks(after(5, 1, true), after(30, 2)))), 2);
    QCOMPARE(TestApp::await(Utils::anyOk(tasks(after(30, 1, true), after(5, 2)))), 2);
    // When both tasks succeed, the one that finishes first, at 5 ms, wins.
    QCOMPARE(TestApp::await(Utils::anyOk(tasks(after(5, 1), after(30, 2)))), 1);
    // When every task fails, the error reported comes from the task that failed last in time: task
    // 2 at 30 ms here, and task 1 in the next case.
    QCOMPARE(errorOf(Utils::anyOk(tasks(after(5, 1, true), after(30, 2, true)))),
             QStringLiteral("failed 2"));
    QCOMPARE(errorOf(Utils::anyOk(tasks(after(30, 1, true), after(5, 2, true)))),
             QStringLiteral("failed 1"));
    // An empty task list must end in an exception that carries a non-empty message.
    QVERIFY(!errorOf(Utils::anyOk(std::vector<QCoro::Task<int>>{})).isEmpty());
}

void CoreTest::centring_data() {
    using D = WindowManager::Display;
    QTest::addColumn<QList<D>>("displays");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QPoint>("corner");
    // Each Display holds its full geometry and then its work area. The second display's work area
    // starts 24 px down.
    const D first{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)};
    const D second{QRect(1920, 0, 1280, 1024), QRect(1920, 24, 1280, 1000)};
    // A 480×800 window is centred in the work area of the display under the cursor: x = 1920 +
    // (1280 − 480) / 2 = 2320, y = 24 + (1000 − 800) / 2 = 124.
    QTest::newRow("cursor on the second display")
        << QList<D>{first, second} << QPoint(2000, 500) << QPoint(1920 + 400, 24 + 100);
    // A cursor outside every display falls back to display 0: (1920 − 480) / 2 = 720 and (1040 −
    // 800) / 2 = 120.
    QTest::newRow("cursor off every display: primary")
        << QList<D>{first, second} << QPoint(-50, -50) << QPoint(720, 120);
    // An empty work area falls back to the display's geometry: 1920 + (1000 − 480) / 2 = 2180 and
    // 100 + (1000 − 800) / 2 = 200.
    QTest::newRow("no work area: the display's own geometry")
        << QList<D>{first, D{QRect(1920, 100, 1000, 1000), QRect()}} << QPoint(2000, 500)
        << QPoint(1920 + 260, 100 + 100);
}

void CoreTest::centring() {
    QFETCH(QList<WindowManager::Display>, displays);
    QFETCH(QPoint, cursor);
    QFETCH(QPoint, corner);
    // The 0 is the index of the display used when the cursor is on none of them, as the second row
    // expects.
    QCOMPARE(WindowManager::centredPosition(displays, 0, cursor, QSize(480, 800)), corner);
}

void CoreTest::launcherNeedsAUriAndAHandler() {
    // Text that does not parse as a URI throws std::invalid_argument instead of returning flags.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             TestApp::await(AppLauncher::launchURL(QStringLiteral("not a uri"))));
    const auto result =
        TestApp::await(AppLauncher::launchURL(QStringLiteral("no-such-scheme-here:x")));
    // A well-formed URI whose scheme has no handler gives false in both entries.
    QCOMPARE(result, (QList<bool>{false, false}));
}

void CoreTest::launcherHandsOverTheEncodedLink() {
    // Stand-ins for the desktop's handler look-up and opener, first on the PATH.
    QTemporaryDir bin;
    const QString handedOver = bin.filePath(QStringLiteral("handed-over"));
    const auto script = [&](const QString& name, const QString& body) {
        QFile file(bin.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        // The owner execute bit lets the shell find and run the script through PATH.
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    };
    // This script prints a desktop file name, so a handler is found for the magnet scheme.
    script(QStringLiteral("xdg-mime"), QStringLiteral("echo torrent-client.desktop"));
    // printf '%s' writes the first argument with no trailing newline, so the file can be compared
    // exactly with the link. %1 is QString's placeholder for the output path.
    script(QStringLiteral("xdg-open"), QStringLiteral("printf '%s' \"$1\" > '%1'").arg(handedOver));
    const QByteArray path = qgetenv("PATH");
    // Putting the directory first on PATH makes these scripts win the lookup over any installed
    // commands.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
    const QString link = QStringLiteral(
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"
        "&dn=My%20Movie%26Co");
    const auto result = TestApp::await(AppLauncher::launchURL(link));
    // PATH is restored right after the launch and before any check, because a failing check
    // returns from the test early.
    qputenv("PATH", path);
    QCOMPARE(result, (QList<bool>{true, true}));
    QFile out(handedOver);
    // QTRY_VERIFY polls because the opener may write its file after launchURL has returned.
    QTRY_VERIFY(out.exists() && out.size() > 0);
    QVERIFY(out.open(QIODevice::ReadOnly));
    // The link must arrive byte for byte, with its %20 and %26 escapes neither decoded nor encoded
    // again.
    QCOMPARE(QString::fromUtf8(out.readAll()), link);
}

// QTEST_MAIN supplies main, which creates the application object and runs the private slots. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(CoreTest)
#include "tst_core.moc"
