#include "Core/Crash/CrashReporter.h"
#include "Core/Instance/SingleInstance.h"
#include "Core/Log/LogAreas.h"
#include "Global.h"
#include "MyApp.h"
#include "common/style/RendererChoice.h"
#include "common/utils/BuildSettings.h"
#include "common/utils/QuitSignals.h"
#include "toolkit/Async.h"
#include "toolkit/Translation.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

namespace {
QCoro::Task<> start(QWindow* window) {
    co_await Global::init(window);
    MyApp::mount();
    MyApp::registerController(window);
}
}  // namespace

int main(int argc, char* argv[]) {
    if (RendererChoice::isProbe(argc, argv)) return RendererChoice::probeMain(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvio"));
    QApplication::setApplicationVersion(QStringLiteral(TARVIO_VERSION));
    QApplication::setOrganizationName(QStringLiteral("tarvio"));
    // One client per user: a later start hands its files to the running one and ends, so two
    // processes never share the task database and the engine's store.
    switch (SingleInstance::instance().claim(
        SingleInstance::fileArguments(QApplication::arguments().mid(1)))) {
        case SingleInstance::Role::Primary:
        case SingleInstance::Role::Alone:  // the reason is in the log
            break;
        case SingleInstance::Role::Forwarded:
            return 0;
        case SingleInstance::Role::Failed:
            qCCritical(lcApp, "tarvio is running but does not answer");
            return 1;
    }
    // Runs while the rest starts; its answer is taken before the window is made.
    RendererChoice::startProbe();
    CrashReporter::instance().init(BuildSettings::crashDsn());
    QuitSignals::install();
    Translation::instance().install();
    MyApp::configureStyle();

    QQmlApplicationEngine engine;
    RendererChoice::apply(engine);
    CrashReporter::instance().watch(&engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Translation::instance().registerEngine(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/MyApp.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());

    Async::runDetached(start(window));
    return app.exec();
}
