/*
 * Tests MyTorrent::parse on torrent metainfo given either as a file path or as raw bytes.
 * Successful parses are checked for name, info hash and recorded source; failing ones are checked
 * by their exception text. The helpers build v1 metainfo with libtorrent, bencode it, and work out
 * the expected info hash on their own from the raw "info" bytes. errorOf turns a failing parse
 * task into its message. Input files are written into a temporary directory owned by the test
 * object, and rows reuse file names, so each write replaces the previous file of that name.
 */
#include "Core/Download/Torrent/MyTorrent.h"
#include "TestApp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/entry.hpp>
#include <libtorrent/file_storage.hpp>
#include <libtorrent/hex.hpp>
#include <libtorrent/torrent_info.hpp>

#include <sys/stat.h>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// A v1 metainfo for the given files (path, size), with made-up piece hashes.
lt::entry metainfo(const std::vector<std::pair<std::string, std::int64_t>>& files) {
    lt::file_storage storage;
    for (const auto& [path, size] : files) storage.add_file(path, size);
    // Pieces are 16 KiB, and v1_only yields a single SHA-1 info hash. A 100000-byte file, for
    // example, spans ceil(100000 / 16384) = 7 pieces.
    lt::create_torrent creator(storage, 16 * 1024, lt::create_torrent::v1_only);
    // generate() needs a hash for every piece, so each piece gets the same placeholder value.
    for (lt::piece_index_t piece(0); piece < creator.files().end_piece(); ++piece)
        creator.set_hash(piece, lt::sha1_hash("0123456789abcdefghij"));
    // Gives the generated metainfo an announce entry.
    creator.add_tracker("http://127.0.0.1:1/announce");
    return creator.generate();
}

QByteArray encode(const lt::entry& entry) {
    std::vector<char> buffer;
    // Bencodes into a growable buffer first, since the encoded length is not known in advance.
    lt::bencode(std::back_inserter(buffer), entry);
    return QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

// The info hash by its definition: SHA-1 of the bencoded "info" value as it stands in the file.
QString infoHashOf(const QByteArray& bytes) {
    const lt::bdecode_node root = lt::bdecode({bytes.constData(), bytes.size()});
    // data_section() is the info dictionary's byte span exactly as it appears in the input, so the
    // hash does not depend on re-encoding.
    const lt::span<char const> info = root.dict_find_dict("info").data_section();
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(info.data(), info.size()), QCryptographicHash::Sha1)
            .toHex());
}

// Returns an empty text when the task completes, so callers tell success from failure with
// isEmpty().
QString errorOf(QCoro::Task<MyTorrent> task) {
    try {
        TestApp::await(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

}  // namespace

class TorrentTest : public QObject {
    Q_OBJECT
private slots:
    void parses_data();
    void parses();
    void pathAndBytesGiveTheSameRecord();
    void parsesSideBySide();
    void emptyInput();
    void rejects_data();
    void rejects();
    void missingAndOversizedFiles();

private:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile out(path);
        // A short write is treated like a failed open, and qFatal stops the whole run rather than
        // letting a test read a partial file.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // Removed with everything in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TorrentTest::parses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    QTest::newRow("single file") << encode(metainfo({{"single.iso", 100000}}))
                                 << QStringLiteral("single.iso");
    QTest::newRow("multi-file") << encode(metainfo(
                                       {{"Album/01.flac", 40000}, {"Album/art/cover.jpg", 5000}}))
                                << QStringLiteral("Album");

    // The entry carries both a plain name and a name.utf-8. The row expects the UTF-8 one, which
    // differs from the plain name.
    lt::entry withUtf8 = metainfo({{"raw.bin", 1000}});
    withUtf8["info"]["name"] = "raw.bin";
    withUtf8["info"]["name.utf-8"] = "名前.bin";
    QTest::newRow("name.utf-8 preferred") << encode(withUtf8) << QString::fromUtf8("名前.bin");
}

void TorrentTest::parses() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    const QString path = write(QStringLiteral("t.torrent"), bytes);
    const MyTorrent torrent = TestApp::await(MyTorrent::parse(path));
    QCOMPARE(torrent.name(), name);
    QCOMPARE(torrent.infoHash(), infoHashOf(bytes));
    // The same hash every other BitTorrent program finds for it.
    const lt::torrent_info reference(bytes.toStdString(), lt::from_span);
    QCOMPARE(torrent.infoHash().toStdString(), lt::aux::to_hex(reference.info_hashes().v1));
    // When parsing from a path, source() holds the path. When parsing from bytes, it holds the
    // bytes.
    QCOMPARE(std::get<QString>(torrent.source()), path);
}

void TorrentTest::pathAndBytesGiveTheSameRecord() {
    const QByteArray bytes = encode(metainfo({{"Show/e1.mkv", 70000}, {"Show/e2.mkv", 70000}}));
    const QString path = write(QStringLiteral("show.torrent"), bytes);
    const MyTorrent byPath = TestApp::await(MyTorrent::parse(path));
    const MyTorrent byBytes = TestApp::await(MyTorrent::parse(bytes));
    QCOMPARE(byBytes.infoHash(), byPath.infoHash());
    QCOMPARE(byBytes.name(), byPath.name());
    QCOMPARE(std::get<QByteArray>(byBytes.source()), bytes);
    // Parsing the same path a second time gives the same hash.
    QCOMPARE(TestApp::await(MyTorrent::parse(path)).infoHash(), byPath.infoHash());
}

void TorrentTest::parsesSideBySide() {
    const QByteArray first = encode(metainfo({{"a.bin", 20000}}));
    const QByteArray second = encode(metainfo({{"b.bin", 30000}}));
    // Both tasks are created before either is awaited, and they are awaited in reverse order. Each
    // result must still belong to its own input.
    auto one = MyTorrent::parse(first);
    auto two = MyTorrent::parse(second);
    QCOMPARE(TestApp::await(std::move(two)).name(), QStringLiteral("b.bin"));
    QCOMPARE(TestApp::await(std::move(one)).name(), QStringLiteral("a.bin"));
}

void TorrentTest::emptyInput() {
    const QString empty = QStringLiteral("file path/contents is empty");
    // An empty file, empty bytes and an empty path all end with the same message.
    QCOMPARE(errorOf(MyTorrent::parse(write(QStringLiteral("zero.torrent"), {}))), empty);
    QCOMPARE(errorOf(MyTorrent::parse(QByteArray())), empty);
    QCOMPARE(errorOf(MyTorrent::parse(QString())), empty);
}

void TorrentTest::rejects_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray valid = encode(metainfo({{"x.bin", 50000}}));
    QTest::newRow("not bencode") << QByteArray("this is not a torrent");
    // Half of a valid encoding, so the bencode is cut off mid-value.
    QTest::newRow("cut short") << valid.left(valid.size() / 2);
    QTest::newRow("a list at the top") << QByteArray("l4:spame");
    QTest::newRow("no info") << QByteArray("d8:announce4:httpe");
    QTest::newRow("info not a dictionary") << QByteArray("d4:info4:junke");
    QTest::newRow("info without pieces") << QByteArray("d4:infod4:name1:a6:lengthi1eee");
    // 500 nested list openings followed by 500 closings.
    QTest::newRow("nested past the depth limit") << QByteArray(500, 'l') + QByteArray(500, 'e');
    // The length prefix promises far more bytes than follow.
    QTest::newRow("huge length prefix") << QByteArray("d4:info99999999999:x");
}

void TorrentTest::rejects() {
    QFETCH(QByteArray, bytes);
    // Each bad input is rejected both as bytes and when read from a file.
    QVERIFY(!errorOf(MyTorrent::parse(bytes)).isEmpty());
    QVERIFY(!errorOf(MyTorrent::parse(write(QStringLiteral("bad.torrent"), bytes))).isEmpty());
}

void TorrentTest::missingAndOversizedFiles() {
    QVERIFY(errorOf(MyTorrent::parse(m_dir.filePath(QStringLiteral("absent.torrent"))))
                .contains("cannot read"));
    // A FIFO would block the reading worker for ever.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.torrent"));
    // mkfifo returns 0 on success, and 0600 gives only the owner read and write access.
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(errorOf(MyTorrent::parse(fifo)).contains("not a regular file"));
    const QString big = m_dir.filePath(QStringLiteral("big.torrent"));
    QFile out(big);
    // resize() grows the file to 64 MiB of zeros without writing them one by one.
    QVERIFY(out.open(QIODevice::WriteOnly) && out.resize(64 * 1024 * 1024));
    out.close();
    QVERIFY(errorOf(MyTorrent::parse(big)).contains("too large"));
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TorrentTest)
#include "tst_torrent.moc"
