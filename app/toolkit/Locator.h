#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Registry of controllers and service clients keyed by type and tag. A key can be registered
// more than once (a page pushed twice): find() answers the newest registration, and removing it
// uncovers the older one. A permanent entry is never removed and is not shadowed.
class Locator {
public:
    using Factory = std::function<std::unique_ptr<QObject>()>;
    using Handle = quint64;

    static Locator& instance();

    template <class T>
    Handle put(std::unique_ptr<T> object, const QString& tag = {}, bool permanent = false) {
        QObject* raw = object.release();
        return add(
            key<T>(tag), [raw] { return std::unique_ptr<QObject>(raw); }, permanent, true);
    }

    template <class T>
    Handle lazyPut(std::function<std::unique_ptr<T>()> factory, const QString& tag = {},
                   bool permanent = false) {
        return add(
            key<T>(tag), [factory] { return std::unique_ptr<QObject>(factory()); }, permanent,
            false);
    }

    template <class T>
    T* find(const QString& tag = {}) {
        return static_cast<T*>(findKey(key<T>(tag)));
    }

    template <class T>
    bool isRegistered(const QString& tag = {}) const {
        return m_entries.contains(key<T>(tag));
    }

    // Removes the newest non-permanent registration of T under tag.
    template <class T>
    bool remove(const QString& tag = {}) {
        return removeKey(key<T>(tag));
    }

    // Removes one registration; a no-op for permanent or unknown handles.
    void remove(Handle handle);
    bool isPermanent(Handle handle) const;

    // Drops every entry, permanent ones included; for tests that need a clean registry.
    void reset();

    template <class T>
    static QString key(const QString& tag) {
        return QString::fromLatin1(T::staticMetaObject.className()) + u'#' + tag;
    }

private:
    struct Entry {
        Handle handle = 0;
        Factory factory;
        QObject* object = nullptr;
        bool permanent = false;
    };

    Handle add(const QString& key, Factory factory, bool permanent, bool eager);
    QObject* findKey(const QString& key);
    bool removeKey(const QString& key);
    void create(Entry& entry);
    static void dispose(QObject* object);

    QHash<QString, QList<Entry>> m_entries;
    QHash<Handle, QString> m_keyOfHandle;
    Handle m_nextHandle = 1;
};
