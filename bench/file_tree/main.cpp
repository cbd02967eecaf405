// Builds and ticks the file-choice tree of a 10,000-file torrent, and times the dialog from
// open to its first frame (run under a display or QT_QPA_PLATFORM=offscreen).
#include "Stats.h"
#include "pages/DownloadScreen/FileListView/FileTreeModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
// Spreads count files over `folders` folders by i % folders. With 10,000 files and 100 folders,
// each folder gets 100 files, and file 250 lands in "season 50/disc". Sizes are 1000 + i, so no
// two are equal.
QList<api::FileInfo> files(int count, int folders) {
    QList<api::FileInfo> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        api::FileInfo f;
        f.path = QStringLiteral("season %1/disc").arg(i % folders);
        f.name = QStringLiteral("episode %1.mkv").arg(i);
        f.size = 1000 + i;
        out << f;
    }
    return out;
}

// Runs f once and returns the elapsed time in milliseconds, computed from nanoseconds.
template <class F>
double timeMs(F&& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    constexpr int count = 10000, rounds = 9;
    // Two shapes of the same 10,000 files: 100 folders of 100 files and 1,000 folders of 10.
    for (int folders : {100, 1000}) {
        const auto list = files(count, folders);
        std::vector<double> build, untick, tick;
        for (int r = 0; r < rounds; ++r) {
            // A fresh model each round, so setFiles is timed from an empty model.
            FileTreeModel model;
            build.push_back(timeMs([&] { model.setFiles(list); }));
            // The root rows are the folders; ticking each top folder stands for the root.
            untick.push_back(timeMs([&] {
                // The first pass toggles each level-0 row once, and the next pass toggles the same
                // rows back.
                for (int row = model.rowCount() - 1; row >= 0; --row)
                    if (model.index(row).data(FileTreeModel::LevelRole).toInt() == 0)
                        model.toggleChecked(row);
            }));
            tick.push_back(timeMs([&] {
                for (int row = model.rowCount() - 1; row >= 0; --row)
                    if (model.index(row).data(FileTreeModel::LevelRole).toInt() == 0)
                        model.toggleChecked(row);
            }));
        }
        // Each figure is the median of the 9 rounds.
        std::printf(
            "%d files in %d folders (%d per folder): build %.1f ms, untick all %.1f ms, "
            "tick all %.1f ms (median of %d)\n",
            count, folders, count / folders, bench::median(build), bench::median(untick),
            bench::median(tick), rounds);
    }

    // Dialog open to first frame: the tree view over the built model in a window.
    FileTreeModel model;
    // The dialog is timed with the 100-folder layout only.
    model.setFiles(files(count, 100));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(480, 800);
    QElapsedTimer t;
    // The clock starts before the component is created, so the figure includes loading the QML,
    // creating the view and rendering the first frame.
    t.start();
    QQmlComponent component(
        &engine, QUrl(QStringLiteral(
                     "qrc:/qt/qml/Tarvio/pages/DownloadScreen/FileListView/FileListView.qml")));
    auto* view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue(&model)}}));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(448, 440));
    bool framed = false;
    // frameSwapped fires for every frame; the flag keeps the print to the first frame, and quit()
    // then ends the event loop.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (framed) return;
        framed = true;
        std::printf("tree view, 10000 files: open to first frame %.1f ms\n",
                    double(t.nsecsElapsed()) / 1e6);
        app.quit();
    });
    window.show();
    return app.exec();
}
