#pragma once

#include "widgets/FileBrowser/DirectoryEntry.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QSet>

// The rows of a folder listing, with the selection kept by path so that it survives a change
// of folder.
class DirectoryEntryModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the directory browser")
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PathRole,
        FolderRole,
        DetailRole,
        ModifiedRole,
        SelectedRole
    };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(std::vector<DirectoryEntry> entries);
    const std::vector<DirectoryEntry>& entries() const { return m_entries; }
    const DirectoryEntry* entry(int row) const;

    const QSet<QString>& selected() const { return m_selected; }
    void setSelected(const QString& path, bool on);
    void clearSelection();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "x.xx B" up to TB.
    static QString sizeText(qint64 bytes);

signals:
    void selectionChanged();

private:
    std::vector<DirectoryEntry> m_entries;
    QSet<QString> m_selected;
};
