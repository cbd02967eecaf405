#pragma once

#include <QList>
#include <QString>

namespace api {

// An engine task's state; each value travels as its own name.
enum class Status { ready, running, pause, wait, error, done };

QString statusName(Status status);
// Throws std::invalid_argument, listing the six names, for any other text.
Status statusFromName(const QString& name);
// Running, or waiting for a running slot: the engine still works on it.
bool isActive(Status status);
// The states isActive holds for.
QList<Status> activeStatuses();

}  // namespace api
