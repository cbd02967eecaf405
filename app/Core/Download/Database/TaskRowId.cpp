/*
 * Keeps a row id in one shared atomic, so every copy reads and sets the same value.
 */
#include "Core/Download/Database/TaskRowId.h"

TaskRowId::TaskRowId() : TaskRowId(0) {}

TaskRowId::TaskRowId(qint64 id) : m_id(std::make_shared<std::atomic<qint64>>(id)) {}

qint64 TaskRowId::value() const {
    return m_id->load();
}

void TaskRowId::set(qint64 id) const {
    m_id->store(id);
}
