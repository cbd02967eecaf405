/*
 * Maps Status values to the engine's names by their position in one fixed list and back, and
 * defines which states count as active.
 */
#include "Core/Download/LibDlengine/api/model/Status.h"

#include <QStringList>

#include <stdexcept>

namespace api {

namespace {
// The list's order is the mapping itself, since both directions cast the index. For example,
// "pause" sits at index 2 and becomes Status(2).
const QStringList& names() {
    static const QStringList list{QStringLiteral("ready"), QStringLiteral("running"),
                                  QStringLiteral("pause"), QStringLiteral("wait"),
                                  QStringLiteral("error"), QStringLiteral("done")};
    return list;
}
}  // namespace

QString statusName(Status status) {
    return names().at(static_cast<int>(status));
}

Status statusFromName(const QString& name) {
    const qsizetype index = names().indexOf(name);
    // An unknown name throws std::invalid_argument listing all six accepted names. This includes a
    // different case such as "Done", because the match is case-sensitive.
    if (index < 0) {
        throw std::invalid_argument(QStringLiteral("status \"%1\" is none of %2")
                                        .arg(name, names().join(QStringLiteral(", ")))
                                        .toStdString());
    }
    return static_cast<Status>(index);
}

QList<Status> activeStatuses() {
    // ready, running and wait are active; pause, error and done are not.
    return {Status::ready, Status::running, Status::wait};
}

bool isActive(Status status) {
    return activeStatuses().contains(status);
}

}  // namespace api
