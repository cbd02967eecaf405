/*
 * Indexes one task list by key. The constructor maps each key to the index of the first task that
 * has it, find looks a key up, and keyOf derives the key from a task.
 */
#include "Core/Download/Watch/TaskSnapshot.h"

#include "Core/Download/DownloadTask/InfoHash.h"

TaskSnapshot::TaskSnapshot(QList<api::Task> tasks) : m_tasks(std::move(tasks)) {
    m_byKey.reserve(m_tasks.size());
    for (qsizetype i = 0; i < m_tasks.size(); ++i) {
        // The first engine task of a key counts.
        const QString key = keyOf(m_tasks.at(i));
        // Later tasks with the same key stay in tasks() but find never returns them.
        if (!m_byKey.contains(key)) m_byKey.insert(key, i);
    }
}

const api::Task* TaskSnapshot::find(const QString& key) const {
    // An empty key never matches, even when some task's key came out empty.
    if (key.isEmpty()) return nullptr;
    const auto it = m_byKey.constFind(key);
    return it == m_byKey.constEnd() ? nullptr : &m_tasks.at(*it);
}

QString TaskSnapshot::keyOf(const api::Task& task) {
    // The result hash wins when it is 40 hex digits. Otherwise a hash is derived from the request
    // URL, and failing that the URL itself is the key.
    if (task.meta.res && InfoHash::isHex40(task.meta.res->hash))
        return task.meta.res->hash.toLower();
    const QString hash = InfoHash::of(task.meta.req.url);
    return hash.isEmpty() ? task.meta.req.url : hash;
}
