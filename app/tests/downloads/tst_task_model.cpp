/*
 * Tests task-model value types and a lone DownloadTask, without engine or database. It covers the
 * stored text forms of DownloadStatus and Source and InfoHash parsing of user input and magnet
 * links. It also checks the keys a DownloadTask derives from its Init, its status strings and
 * change signal, and derived values such as explorer URL, progress and remaining time. Each test
 * builds its input directly and compares results.
 */
#include "Core/Download/DownloadTask/DownloadStatus.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/DownloadTask/InfoHash.h"
#include "Core/Download/DownloadTask/Source.h"
#include "Core/Locale/Messages.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

class TaskModelTest : public QObject {
    Q_OBJECT
private slots:
    void storedTextsRoundTrip();
    void userInput_data();
    void userInput();
    void linkHashes_data();
    void linkHashes();
    void keys();
    void statusTexts();
    void remainingTimeAndExplorerUrl();
};

void TaskModelTest::storedTextsRoundTrip() {
    const QMetaEnum statuses = QMetaEnum::fromType<DownloadStatus>();
    // Pins the enum at 13 keys; every key must map to "DownloadStatus.<key>" and parse back to the
    // same value, so a new key needs stored text that round-trips.
    QCOMPARE(statuses.keyCount(), 13);
    for (int i = 0; i < statuses.keyCount(); ++i) {
        const auto status = static_cast<DownloadStatus>(statuses.value(i));
        const QString text = downloadStatusText(status);
        QCOMPARE(text, QStringLiteral("DownloadStatus.") + QLatin1String(statuses.key(i)));
        QCOMPARE(downloadStatusFromText(text), status);
    }
    QCOMPARE(downloadStatusText(DownloadStatus::IDLE), "DownloadStatus.IDLE");
    // The numeric value of InRecycleBin is pinned, so reordering the enum fails here.
    QCOMPARE(int(DownloadStatus::InRecycleBin), 10);
    QCOMPARE(sourceText(Source::Tarvio), "Source.Tarvio");
    QCOMPARE(sourceFromText("Source.Other"), Source::Other);
    // Parsing is exact: a missing prefix, an empty key, wrong case, an unknown key or another
    // enum's prefix each give a result that tests false.
    for (const char* bad : {"", "Paused", "DownloadStatus.", "DownloadStatus.paused",
                            "DownloadStatus.Bogus", "Source.Paused"})
        QVERIFY2(!downloadStatusFromText(bad), bad);
    QVERIFY(!sourceFromText("Source.Weird"));
    QVERIFY(!sourceFromText(""));
}

void TaskModelTest::userInput_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hash");
    // A 40-digit hex hash. ofUserInput accepts it bare in either case, or as the btih of a magnet
    // link with surrounding whitespace, and returns it lowercased; a URL that merely contains a
    // hash, or 41 digits, gives an empty string.
    const QString h = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    QTest::newRow("bare") << h << h;
    QTest::newRow("upper") << h.toUpper() << h;
    QTest::newRow("magnet") << "magnet:?xt=urn:btih:" + h.toUpper() + "&dn=x" << h;
    QTest::newRow("padded magnet") << "  magnet:?xt=urn:btih:" + h + "\n" << h;
    QTest::newRow("http url with a hash") << "http://127.0.0.1/" + h + ".torrent"
                                          << "";
    QTest::newRow("HTTPS url, padded") << "  HTTPS://127.0.0.1/?h=" + h << "";
    QTest::newRow("41 hex digits") << h + "8"
                                   << "";
    QTest::newRow("nothing") << "hello"
                             << "";
}

void TaskModelTest::userInput() {
    QFETCH(QString, text);
    QFETCH(QString, hash);
    QCOMPARE(InfoHash::ofUserInput(text), hash);
}

void TaskModelTest::linkHashes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");   // InfoHash::of
    QTest::addColumn<QString>("link");  // InfoHash::magnetOf of the text
    const QString h = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    // b32Hex is the lowercase hex form that InfoHash::of is expected to return for b32.
    const QString b32 = QStringLiteral("VPVOXK7ASESSDBMGGIAI3BLSMBDJBBJF");
    const QString b32Hex = QStringLiteral("abeaebabe0912521858632008d85726046908525");
    const QString prefix = QStringLiteral("magnet:?xt=urn:btih:");
    // of() lowercases a hex hash, while magnetOf keeps the text's own case inside the link it
    // builds. A text that is already a link gives an empty link.
    QTest::newRow("hex") << h.toUpper() << h << prefix + h.toUpper();
    QTest::newRow("base32") << b32 << b32Hex << prefix + b32;
    QTest::newRow("base32 link") << prefix + b32.toLower() + "&dn=x" << b32Hex << QString();
    QTest::newRow("hex link, tracker first")
        << "magnet:?tr=http://127.0.0.2/announce&xt=urn:btih:" + h << h << QString();
    // Only an xt=urn:btih parameter counts, wherever it sits among the parameters. A hash in dn,
    // 39 digits or a hash followed by other text gives nothing.
    QTest::newRow("hash in a name only") << "magnet:?dn=" + h << QString() << QString();
    QTest::newRow("39 hex") << h.left(39) << QString() << QString();
    QTest::newRow("hash with a tracker")
        << h + "&tr=http://127.0.0.2/announce" << QString() << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TaskModelTest::linkHashes() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, link);
    QCOMPARE(InfoHash::of(text), key);
    QCOMPARE(InfoHash::magnetOf(text), link);
}

void TaskModelTest::keys() {
    const QString h = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    DownloadTask::Init url;
    url.url = QStringLiteral("http://127.0.0.1/a.iso");
    const DownloadTask urlTask(url);
    // A URL task is keyed by its URL for both keys and has no info hash.
    QCOMPARE(urlTask.taskKey(), url.url);
    QCOMPARE(urlTask.infoHash(), QString());
    QCOMPARE(urlTask.engineKey(), url.url);

    DownloadTask::Init magnet;
    magnet.magnet = QStringLiteral("magnet:?xt=urn:btih:") + h;
    const DownloadTask magnetTask(magnet);
    QCOMPARE(magnetTask.taskKey(), magnet.magnet);
    // A magnet task keeps the whole link as taskKey but hands the engine the lowercased hash.
    QCOMPARE(magnetTask.engineKey(), h);

    // A torrent task loaded without its .torrent keeps the bare hash as its key.
    DownloadTask::Init bare;
    bare.magnet = h.toUpper();
    QCOMPARE(DownloadTask(bare).engineKey(), h);
    // Only the hash is lowercased; other parameters such as dn=AB keep their case.
    QCOMPARE(InfoHash::normalizedMagnet("magnet:?xt=urn:btih:" + h.toUpper() + "&dn=AB"),
             "magnet:?xt=urn:btih:" + h + "&dn=AB");
}

void TaskModelTest::statusTexts() {
    DownloadTask task({});
    const auto text = [&](DownloadStatus status) {
        task.setStatus(status);
        return task.getStatusStr();
    };
    // Completed and recycled tasks show no status text, while Deleted and Unknown share one
    // translated message.
    QCOMPARE(text(DownloadStatus::Completed), QString());
    QCOMPARE(text(DownloadStatus::InRecycleBin), QString());
    QCOMPARE(text(DownloadStatus::Deleted), Messages::translate("未知"));
    QCOMPARE(text(DownloadStatus::Unknown), Messages::translate("未知"));
    QCOMPARE(text(DownloadStatus::Downloading), Messages::translate("下载中"));
    // Only a change notifies.
    QSignalSpy spy(&task, &DownloadTask::statusChanged);
    // Downloading was already set by the last text() call, so no signal follows.
    task.setStatus(DownloadStatus::Downloading);
    QCOMPARE(spy.size(), 0);
    task.setStatus(DownloadStatus::Paused);
    QCOMPARE(spy.size(), 1);
    QVERIFY(!task.isNotActive());  // paused, however long it has been idle
    QVERIFY(!task.isDownloadCompleted());
}

void TaskModelTest::remainingTimeAndExplorerUrl() {
    DownloadTask task({});
    // Before an engine task is set, the texts are empty and progress is -1.
    QCOMPARE(task.getRemainingTimeStr(), QString());
    QCOMPARE(task.explorerUrl(), QString());
    QCOMPARE(task.getDownloadProgess(), -1.0);
    api::Task engine;
    // A "./" save path is dropped, leaving the bare name; "/d" is joined as "/d/a.iso".
    engine.meta.opts.path = QStringLiteral("./");
    task.setName(QStringLiteral("a.iso"));
    task.setEngineTask(engine);
    QCOMPARE(task.explorerUrl(), QStringLiteral("a.iso"));
    engine.meta.opts.path = QStringLiteral("/d");
    task.setEngineTask(engine);
    QCOMPARE(task.explorerUrl(), QStringLiteral("/d/a.iso"));
    // The engine task's sizes are left at their defaults, so progress is 0 rather than -1.
    QCOMPARE(task.getDownloadProgess(), 0.0);
    QCOMPARE(task.getRemainingTimeStr(), QString());  // nothing left when both sizes are 0
    // A backslash form of the current folder reduces to an empty folder as "./" does.
    QCOMPARE(DownloadTask::safeDir(".\\"), QString());
}

QTEST_MAIN(TaskModelTest)
#include "tst_task_model.moc"
