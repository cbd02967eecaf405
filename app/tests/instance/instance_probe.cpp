// Claims the single instance like the client does: the running one prints what it is handed,
// a later one forwards its file arguments and ends, one that finds no channel of its user's
// own says so and ends.
#include "Core/Instance/SingleInstance.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvio"));
    QCoreApplication::setOrganizationName(QStringLiteral("tarvio"));
    QTextStream out(stdout);
    auto& single = SingleInstance::instance();
    const auto role = single.claim(SingleInstance::fileArguments(app.arguments().mid(1)));
    if (role == SingleInstance::Role::Forwarded) {
        out << "forwarded" << Qt::endl;
        return 0;
    }
    if (role == SingleInstance::Role::Failed) return 2;
    if (role == SingleInstance::Role::Alone) {
        out << "alone" << Qt::endl;
        return 0;
    }
    QObject::connect(&single, &SingleInstance::raiseRequested,
                     [&out] { out << "raise" << Qt::endl; });
    QObject::connect(&single, &SingleInstance::filesReceived, [&out](const QStringList& files) {
        out << "files " << files.join(u'|') << Qt::endl;
    });
    out << "primary" << Qt::endl;
    return app.exec();
}
