#pragma once

#include "Core/Download/LibDlengine/api/model/FileInfo.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>

// The files of a resource, largest first. Filled once per page.
class ResourceFileModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the detail controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, SizeRole, SizeTextRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_files.size()); }
    const QList<api::FileInfo>& files() const { return m_files; }

    // Appends the files and keeps the whole list sorted by size, largest first; files of equal
    // size keep the order they came in.
    void append(const QList<api::FileInfo>& files);

signals:
    void countChanged();

private:
    QList<api::FileInfo> m_files;
};
