#include "Core/Download/DownloadManager.h"
#include "Core/Download/DownloadTask/DownloadTask.h"
#include "Core/Download/LibDlengine/api/api.h"
#include "Core/Download/Watch/TaskSnapshot.h"
#include "MyApp.h"
#include "ServiceDouble.h"
#include "TaskSamples.h"
#include "TestApp.h"
#include "pages/DownloadScreen/DownloadController.h"
#include "toolkit/Router.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

using TaskSamples::engineTask;
using TaskSamples::hashOf;
using TaskSamples::magnetOf;

// The window draws only when something changes: once a page has settled, no animation runs
// for ever and the scene graph stops producing frames.

namespace {

DownloadTask* addTask(int i, DownloadStatus status) {
    DownloadTask::Init init;
    init.createAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i);
    init.name = hashOf(i).left(8);
    init.savepath = QStringLiteral("/tmp/downloads");
    init.status = status;
    init.magnet = magnetOf(i);
    auto* task = new DownloadTask(init, &DownloadManager::instance());
    DownloadManager::instance().taskModel()->append(task);
    return task;
}

// Counts the frames the window renders from its making on.
struct FrameCounter {
    explicit FrameCounter(QQuickWindow* window) {
        QObject::connect(window, &QQuickWindow::frameSwapped, &context, [this] { ++frames; });
    }
    // Frames rendered over the next `ms`.
    int over(int ms) {
        const int before = frames;
        QTest::qWait(ms);
        return frames - before;
    }
    QObject context;
    int frames = 0;
};

// Whatever in the window would keep it drawing: an animation that loops for ever, an
// indeterminate progress bar or a spinning busy indicator, each by its class and object name.
void collectEndless(QQuickItem* item, QStringList& found) {
    const auto name = [](const QObject* o) {
        return QString::fromLatin1(o->metaObject()->className()) + u'(' + o->objectName() + u')';
    };
    if (!item->isVisible()) return;
    if ((item->inherits("QQuickProgressBar") && item->property("indeterminate").toBool()) ||
        (item->inherits("QQuickBusyIndicator") && item->property("running").toBool()))
        found << name(item);
    for (QObject* o : item->children())
        if (o->inherits("QQuickAbstractAnimation") && o->property("running").toBool() &&
            o->property("loops").toInt() < 0)
            found << name(o);
    for (QQuickItem* child : item->childItems()) collectEndless(child, found);
}

QStringList endlessAnimations(QQuickWindow* window) {
    QStringList found;
    collectEndless(window->contentItem(), found);
    return found;
}

}  // namespace

class IdleWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void downloadsPageWithWaitingRowsGoesStill();
    void downloadingRowDrawsOncePerRefresh();
    void everyPageGoesStill();

private:
    QTemporaryDir m_dir;
    TestApp::Root m_root;
    ServiceDouble m_engine;
    std::unique_ptr<FrameCounter> m_frames;
};

void IdleWindowTest::initTestCase() {
    TestApp::usePreferences(m_dir);
    api::init(QStringLiteral("127.0.0.1:%1").arg(m_engine.port()), QStringLiteral("token"));
    m_root = TestApp::loadRoot();
    QVERIFY(m_root.window);
    m_frames = std::make_unique<FrameCounter>(m_root.window);
    Router::instance().setRoutes(MyApp::routes());
}

void IdleWindowTest::cleanup() {
    Router::instance().replaceAll(QStringLiteral("/notFound"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DownloadManager::instance().taskModel()->clear();
}

void IdleWindowTest::downloadsPageWithWaitingRowsGoesStill() {
    // Rows that wait in each way a row can: for metadata, in the queue, paused, and
    // downloading with no engine task yet or with the engine sending nothing.
    for (int i = 0; i < 6; ++i) addTask(i, DownloadStatus::FetchingMetadata);
    addTask(6, DownloadStatus::Enqueued);
    addTask(7, DownloadStatus::Paused);
    addTask(8, DownloadStatus::Downloading);
    DownloadTask* stalled = addTask(9, DownloadStatus::Downloading);
    stalled->applySnapshot(TaskSnapshot({engineTask(9, 400, 0)}));
    // Opened for one of them: that row pulses, and the pulse ends.
    Router::instance().push(QStringLiteral("/download"), hashOf(2));
    QVERIFY(qobject_cast<DownloadController*>(Router::instance().currentController()));
    const int before = m_frames->frames;
    QTRY_VERIFY(m_frames->frames > before);  // drawn at least once

    QTest::qWait(1500);  // the pulse and the page's entry are over
    QCOMPARE(endlessAnimations(m_root.window), QStringList());
    // Some frames may still be on their way at the start; an animation would give ~90.
    QCOMPARE_LE(m_frames->over(1500), 2);
}

void IdleWindowTest::downloadingRowDrawsOncePerRefresh() {
    DownloadTask* task = addTask(1, DownloadStatus::Downloading);
    task->applySnapshot(TaskSnapshot({engineTask(1, 100, 50)}));
    const int before = m_frames->frames;
    Router::instance().push(QStringLiteral("/download"));
    QTRY_VERIFY(m_frames->frames > before);
    QTest::qWait(1500);
    QCOMPARE(endlessAnimations(m_root.window), QStringList());

    // Three refreshes, each moving the bar: a few frames each, none in between.
    int frames = 0;
    for (int tick = 2; tick <= 4; ++tick) {
        task->applySnapshot(TaskSnapshot({engineTask(1, 100 * tick, 50)}));
        frames += m_frames->over(1000);
    }
    QVERIFY2(frames > 0, "the bar was not redrawn as the progress moved");
    QCOMPARE_LE(frames, 3 * 4);
}

void IdleWindowTest::everyPageGoesStill() {
    // The service is a closed port: every page's first requests fail at once, and their
    // spinners must stop with them.
    for (const Route& route : MyApp::routes()) {
        Router::instance().replaceAll(route.name);
        QTRY_VERIFY2(TestApp::currentPage(m_root), qPrintable(route.name));
        // A page that moves on by itself (the start page, after its second) is measured
        // where it settles: no route change for the whole wait.
        QSignalSpy moved(&Router::instance(), &Router::currentRouteChanged);
        do {
            moved.clear();
            QTest::qWait(1500);
        } while (!moved.isEmpty());
        const QStringList endless = endlessAnimations(m_root.window);
        QVERIFY2(endless.isEmpty(), qPrintable(route.name + u' ' + endless.join(u' ')));
        const int frames = m_frames->over(1000);
        QVERIFY2(frames <= 2, qPrintable(route.name + QStringLiteral(": %1 frames").arg(frames)));
    }
}

QTEST_MAIN(IdleWindowTest)
#include "tst_idle_window.moc"
