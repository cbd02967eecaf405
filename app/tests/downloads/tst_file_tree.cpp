/*
 * Tests FileTreeModel and FileIcon. FileTreeModel turns a flat FileInfo list, each entry a folder
 * path with a name and size, into a tree of nodes shown as list rows. FileIcon maps file names to
 * icon keys. shape() flattens model.nodes() into indented "name:size" strings so a whole tree
 * compares in one QCOMPARE, and rowOf() finds a visible row by its name. The tests cover building,
 * folder sizes, tick states, selected file ids, collapsing and expanding, and icon lookup.
 */
#include "pages/DownloadScreen/FileListView/FileIcon.h"
#include "pages/DownloadScreen/FileListView/FileTreeModel.h"

#include <QSignalSpy>
#include <QTest>

using api::FileInfo;
using Node = FileTreeModel::Node;

namespace {
// Only path, name and size are set; every other field keeps its default.
FileInfo file(const QString& path, const QString& name, qint64 size) {
    FileInfo f;
    f.path = path;
    f.name = name;
    f.size = size;
    return f;
}

// "name:size" per node, folders as "[name]:size", each indented by its level.
QStringList shape(const FileTreeModel& model) {
    QStringList out;
    for (const Node& n : model.nodes()) {
        // The level gives the indent, one space per level, so a level-2 folder a of size 2 prints
        // as "  [a]:2".
        const QString name = n.folder ? QLatin1Char('[') + n.name + QLatin1Char(']') : n.name;
        out << QString(n.level, QLatin1Char(' ')) + name + QLatin1Char(':') +
                   QString::number(n.size);
    }
    return out;
}

// Scans visible rows from `from` and returns the first whose NameRole matches, or -1; names repeat
// in a tree, so `from` lets a caller start after an earlier match.
int rowOf(const FileTreeModel& model, const QString& name, int from = 0) {
    for (int row = from; row < model.rowCount(); ++row)
        if (model.index(row).data(FileTreeModel::NameRole).toString() == name) return row;
    return -1;
}
}  // namespace

class FileTreeTest : public QObject {
    Q_OBJECT
private slots:
    void builds_data();
    void builds();
    void unticksAndTicksFolders();
    void collapseHidesAndRestoresRows();
    void iconByExtension_data();
    void iconByExtension();
};

void FileTreeTest::builds_data() {
    QTest::addColumn<QList<FileInfo>>("files");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("topLevel");
    // An empty path puts the file at the top level with no folder around it.
    QTest::newRow("empty path") << QList<FileInfo>{file("", "a.iso", 7)} << QStringList{"a.iso:7"}
                                << 1;
    QTest::newRow("one folder") << QList<FileInfo>{file("a", "x", 3), file("a", "y", 5)}
                                << QStringList{"[a]:8", " x:3", " y:5"} << 1;
    QTest::newRow("nesting a/b/a") << QList<FileInfo>{file("a/b\\a", "f", 2)}
                                   << QStringList{"[a]:2", " [b]:2", "  [a]:2", "   f:2"} << 1;
    // Folders are told apart by their parent, so p/s and q/s are separate. File 3 joins the
    // existing p/s, whose sizes become 1+4=5, but its node is appended after q's nodes, still at
    // level 2. nodes() keeps the order of creation, not grouping.
    QTest::newRow("same name under two parents")
        << QList<FileInfo>{file("p/s", "1", 1), file("q/s", "2", 2), file("p/s", "3", 4)}
        << QStringList{"[p]:5", " [s]:5", "  1:1", "[q]:2", " [s]:2", "  2:2", "  3:4"} << 2;
    // Leading, trailing and doubled separators give empty parts that are dropped, so "/a//" and
    // "a" name the same folder.
    QTest::newRow("empty names dropped") << QList<FileInfo>{file("/a//", "x", 1), file("a", "y", 1)}
                                         << QStringList{"[a]:2", " x:1", " y:1"} << 1;
}

void FileTreeTest::builds() {
    QFETCH(QList<FileInfo>, files);
    QFETCH(QStringList, expected);
    QFETCH(int, topLevel);
    FileTreeModel model;
    model.setFiles(files);
    QCOMPARE(shape(model), expected);
    // Every folder starts open: every node is a row, in depth-first order of creation.
    QCOMPARE(model.rowCount(), expected.size());
    int tops = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        tops += model.index(row).data(FileTreeModel::LevelRole).toInt() == 0;
    QCOMPARE(tops, topLevel);
    QList<qint64> all;
    // Every file starts ticked, and selectedFileIds gives indexes into the input list, here 0 to
    // n-1 in input order.
    for (qsizetype j = 0; j < files.size(); ++j) all << j;
    QCOMPARE(model.selectedFileIds(), all);
}

void FileTreeTest::unticksAndTicksFolders() {
    FileTreeModel model;
    model.setFiles({file("a", "x", 3), file("a", "y", 5), file("", "z", 1)});
    // Tick changes must update rows in place; the count is checked to stay 0 at the end.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const int a = rowOf(model, "a");
    const auto state = [&](int row) {
        return Qt::CheckState(model.index(row).data(FileTreeModel::CheckStateRole).toInt());
    };
    const auto sizeText = [&](int row) {
        return model.index(row).data(FileTreeModel::SizeTextRole).toString();
    };

    // Unticking y (5 bytes): folder a now counts only its ticked file x, 3 of 8 bytes, shows
    // partial, and id 1 leaves the selection.
    model.toggleChecked(rowOf(model, "y"));
    QCOMPARE(sizeText(a), QStringLiteral("3.00 B"));
    QCOMPARE(state(a), Qt::PartiallyChecked);
    QCOMPARE(model.selectedFileIds(), (QList<qint64>{0, 2}));

    model.toggleChecked(a);  // a mixed folder becomes ticked: y is chosen again, once
    QCOMPARE(state(a), Qt::Checked);
    QCOMPARE(sizeText(a), QStringLiteral("8.00 B"));
    QCOMPARE(model.selectedFileIds(), (QList<qint64>{0, 2, 1}));  // order of choosing

    // Ticking a fully ticked folder unticks every file beneath it. The size text turns empty
    // rather than "0.00 B", and only z (id 2) stays selected.
    model.toggleChecked(a);
    QCOMPARE(state(a), Qt::Unchecked);
    QCOMPARE(sizeText(a), QString());  // no size shown at 0
    QCOMPARE(model.selectedFileIds(), QList<qint64>{2});
    model.toggleChecked(rowOf(model, "z"));
    QCOMPARE(model.selectedCount(), 0);
    // The first node is folder a, whose size counts only ticked files, so 0 once nothing under it
    // is ticked.
    QCOMPARE(model.nodes().front().size, 0);
    QCOMPARE(resets.count(), 0);
}

void FileTreeTest::collapseHidesAndRestoresRows() {
    FileTreeModel model;
    // Rows are [a], [b], x, y, z. Collapsing a hides b, x and y in a single rowsRemoved, leaving a
    // and z.
    model.setFiles({file("a/b", "x", 1), file("a", "y", 1), file("", "z", 1)});
    QCOMPARE(model.rowCount(), 5);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.toggleExpanded(rowOf(model, "a"));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(removed.count(), 1);
    QVERIFY(!model.index(0).data(FileTreeModel::ExpandedRole).toBool());
    model.toggleChecked(0);  // ticking a closed folder still reaches every file beneath
    // x (id 0) and y (id 1) are unticked under the closed folder, leaving only z (id 2).
    QCOMPARE(model.selectedFileIds(), QList<qint64>{2});
    // Reopening a restores the rows in their former order; b was never collapsed, so x shows again
    // at row 2 and z at row 4.
    model.toggleExpanded(0);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(rowOf(model, "x"), 2);
    QCOMPARE(rowOf(model, "z"), 4);
}

void FileTreeTest::iconByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    // Lookup is case-sensitive ("MKV" falls back to "file") and uses only the part after the last
    // dot ("gz"). A trailing dot gives an empty extension, and a name with no dot is looked up
    // whole, so "zip" is an archive.
    QTest::newRow("video") << "movie.mkv"
                           << "file_video";
    QTest::newRow("case counts") << "movie.MKV"
                                 << "file";
    QTest::newRow("audio") << "song.flac"
                           << "file_audio";
    QTest::newRow("last extension") << "archive.tar.gz"
                                    << "file_archive";
    QTest::newRow("exe") << "setup.exe"
                         << "windows";
    QTest::newRow("trailing dot") << "name."
                                  << "file";
    QTest::newRow("no dot is the whole name") << "zip"
                                              << "file_archive";
    QTest::newRow("settings") << "app.toml"
                              << "cog_alt";
    QTest::newRow("text") << "readme.txt"
                          << "doc_text";
    QTest::newRow("html") << "index.xhtml"
                          << "html5";
}

void FileTreeTest::iconByExtension() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QCOMPARE(FileIcon::findIcon(name), key);
    // Each key must map to a glyph string of exactly one UTF-16 code unit.
    QCOMPARE(FileIcon::glyph(key).size(), 1);
}

QTEST_MAIN(FileTreeTest)
#include "tst_file_tree.moc"
