/*
 * Keeps a stack of registrations for each key, and each one holds either a factory or the object
 * it built. add pushes a registration, findKey builds the top one on first use, and remove or
 * removeKey take one off and dispose of its object. m_keyOfHandle maps each live handle back to
 * its key, so a handle alone is enough to remove a registration. A Controller gets onInit when it
 * is created, onReady on a later event-loop turn, and onClose just before its deferred deletion.
 */
#include "toolkit/Locator.h"

#include "toolkit/Controller.h"

#include <QTimer>

Locator& Locator::instance() {
    static Locator locator;
    return locator;
}

// When the top registration is permanent, nothing is pushed and its handle comes back instead. A
// second put of that key therefore returns the first handle, and removing that handle does
// nothing.
Locator::Handle Locator::add(const QString& key, Factory factory, bool permanent, bool eager) {
    auto& stack = m_entries[key];
    if (!stack.isEmpty() && stack.last().permanent) {
        // The permanent registration stays the only one; an eager object handed in is dropped.
        if (eager) dispose(factory().release());
        return stack.last().handle;
    }
    Entry entry;
    entry.handle = m_nextHandle++;
    entry.factory = std::move(factory);
    entry.permanent = permanent;
    stack.append(std::move(entry));
    m_keyOfHandle.insert(stack.last().handle, key);
    if (eager) create(stack.last());
    return stack.last().handle;
}

// The factory is cleared after its single use, and ownership passes out of the unique_ptr into the
// entry. onReady runs only after the current call returns to the event loop.
void Locator::create(Entry& entry) {
    entry.object = entry.factory().release();
    entry.factory = nullptr;
    if (auto* controller = qobject_cast<Controller*>(entry.object)) {
        controller->onInit();
        QTimer::singleShot(0, controller, [controller] { controller->onReady(); });
    }
}

QObject* Locator::findKey(const QString& key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->isEmpty()) return nullptr;
    Entry& entry = it->last();
    if (!entry.object) create(entry);
    return entry.object;
}

// Only the top registration is tried here, and a permanent one on top makes this call fail rather
// than reach the registration below it.
bool Locator::removeKey(const QString& key) {
    auto it = m_entries.find(key);
    if (it == m_entries.end() || it->isEmpty() || it->last().permanent) return false;
    remove(it->last().handle);
    return true;
}

bool Locator::isPermanent(Handle handle) const {
    const auto key = m_keyOfHandle.value(handle);
    for (const auto& entry : m_entries.value(key))
        if (entry.handle == handle) return entry.permanent;
    return false;
}

// Searches the key's whole stack, so an older registration can be removed while a newer one
// shadows it.
void Locator::remove(Handle handle) {
    const auto keyIt = m_keyOfHandle.constFind(handle);
    if (keyIt == m_keyOfHandle.constEnd()) return;
    const QString key = *keyIt;
    auto& stack = m_entries[key];
    for (qsizetype i = 0; i < stack.size(); ++i) {
        if (stack[i].handle != handle) continue;
        if (stack[i].permanent) return;
        QObject* object = stack[i].object;
        stack.removeAt(i);
        m_keyOfHandle.remove(handle);
        if (stack.isEmpty()) m_entries.remove(key);
        dispose(object);
        return;
    }
}

void Locator::dispose(QObject* object) {
    if (!object) return;
    if (auto* controller = qobject_cast<Controller*>(object)) controller->onClose();
    // Later, so a page that is being torn down never reads a deleted controller.
    object->deleteLater();
}

// The maps are emptied before any object is disposed, so an onClose that calls back into the
// locator finds it empty.
void Locator::reset() {
    const auto entries = std::exchange(m_entries, {});
    m_keyOfHandle.clear();
    for (const auto& stack : entries)
        for (const auto& entry : stack) dispose(entry.object);
}
