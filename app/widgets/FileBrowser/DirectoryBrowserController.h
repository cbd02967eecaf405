#pragma once

#include "widgets/FileBrowser/DirectoryEntry.h"
#include "widgets/FileBrowser/DirectoryEntryModel.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>

// Browses folders: lists the current one on a worker thread, sorts it and hands the rows to
// its model. A listing that a newer request overtook is dropped.
class DirectoryBrowserController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its page")
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)
    Q_PROPERTY(QString name READ name NOTIFY pathChanged)
    Q_PROPERTY(int sortOrder READ sortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(DirectoryEntryModel* entries READ entries CONSTANT)
public:
    using Filter = std::function<bool(const DirectoryEntry&)>;

    explicit DirectoryBrowserController(QObject* parent = nullptr);

    // Entries the filter refuses are left out of the rows.
    void setFilter(Filter filter) { m_filter = std::move(filter); }

    QString path() const { return m_path; }
    QString name() const;
    int sortOrder() const { return int(m_sort); }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    // The folder holds no entry at all (an entry the filter drops still counts).
    bool empty() const { return m_empty; }
    DirectoryEntryModel* entries() { return &m_model; }
    const DirectoryEntryModel* entries() const { return &m_model; }
    bool isStorageRoot() const;

    void goTo(const QString& path);
    void goToParent();
    void setSortOrder(int order);
    // Lists the current folder again.
    void refresh();
    // Completes when the listing in flight, if any, has landed.
    QCoro::Task<> listed();

signals:
    void pathChanged();
    void sortOrderChanged();
    void stateChanged();
    void listingLanded();

private:
    QCoro::Task<> list(QString path, DirectorySort sort, quint64 generation);

    QString m_path;
    DirectorySort m_sort = DirectorySort::Size;
    bool m_loading = false;
    bool m_failed = false;
    bool m_empty = false;
    quint64 m_generation = 0;
    Filter m_filter;
    DirectoryEntryModel m_model;
};
