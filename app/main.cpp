#include "Core/Crash/CrashReporter.h"
#include "Global.h"
#include "MyApp.h"
#include "common/utils/BuildSettings.h"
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
}
}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarvio"));
    QApplication::setApplicationVersion(QStringLiteral(TARVIO_VERSION));
    QApplication::setOrganizationName(QStringLiteral("tarvio"));
    CrashReporter::instance().init(BuildSettings::crashDsn());
    Translation::instance().install();
    MyApp::configureStyle();

    QQmlApplicationEngine engine;
    CrashReporter::instance().watch(&engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Translation::instance().registerEngine(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/MyApp.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());

    Async::runDetached(start(window));
    return app.exec();
}
