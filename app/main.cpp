#include "MyApp.h"
#include "toolkit/Router.h"
#include "toolkit/Translation.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Translation::instance().install();
    Router::instance().setRoutes(MyApp::routes());
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Translation::instance().registerEngine(&engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/MyApp.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    Router::instance().push(QStringLiteral("/notFound"));
    return app.exec();
}
