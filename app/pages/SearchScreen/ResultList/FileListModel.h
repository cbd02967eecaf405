#pragma once

#include "common/entity/FileModel.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>

// The rows of a result list. A page of results is appended as one batch of inserted rows;
// only emptying the list resets it.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by a search controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        FilenameRole = Qt::UserRole + 1,
        RunsRole,
        PlainNameRole,
        ExtRole,
        IconRole,
        CtimeRole,
        SizeRole,
        SizeTextRole,
        DetailIdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QList<FileModel>& rows() const { return m_rows; }
    const FileModel& at(int row) const { return m_rows.at(row); }

    void append(const QList<FileModel>& rows);
    void clear();

signals:
    void countChanged();

private:
    QList<FileModel> m_rows;
};
