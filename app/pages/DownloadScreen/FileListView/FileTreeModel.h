#pragma once

#include "Core/Download/LibDlengine/api/model/FileInfo.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>

#include <vector>

// The files of a resolved resource as a tree with check boxes, flattened into the rows of the
// expanded folders. A folder's size is the total of the chosen files beneath it and its check
// state follows from them. Built through a (parent, name) map and ticked through per-file flags,
// so a torrent of many thousand files builds and ticks in linear time.
class FileTreeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the download controller")
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SizeTextRole,
        LevelRole,
        FolderRole,
        CheckStateRole,
        ExpandedRole,
        IconRole,
        FileIdRole,
    };

    struct Node {
        int id = 0;
        bool folder = false;
        QString name;
        qint64 size = 0;  // a folder: the chosen files beneath it
        int parentId = -1;
        int level = 0;
        std::vector<int> children;
        int fileId = -1;
        qint64 fileSize = 0;
        int files = 0;   // a folder: the files beneath it
        int chosen = 0;  // a folder: the chosen files beneath it
    };

    using QAbstractListModel::QAbstractListModel;

    // Builds the tree anew with every file chosen and every folder open.
    void setFiles(const QList<api::FileInfo>& files);
    const std::vector<Node>& nodes() const { return m_nodes; }
    // The chosen file indexes, each once, in the order they were chosen.
    QList<qint64> selectedFileIds() const;
    int selectedCount() const { return m_selectedCount; }

    // Ticks an unticked or mixed row, unticks a ticked one.
    Q_INVOKABLE void toggleChecked(int row);
    Q_INVOKABLE void toggleExpanded(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void selectionChanged();

private:
    Qt::CheckState checkState(const Node& node) const;
    void setFileChosen(int nodeId, bool chosen);
    void appendVisible(int nodeId, std::vector<int>& out) const;
    void forEachFileBeneath(int nodeId, const std::function<void(int)>& visit) const;

    std::vector<Node> m_nodes;
    std::vector<int> m_topLevel;
    std::vector<int> m_rows;  // node ids of the visible rows
    std::vector<bool> m_expanded;
    std::vector<quint64> m_chosenAt;  // per file: 0 when not chosen, else the order of choosing
    quint64 m_nextChoice = 1;
    int m_selectedCount = 0;
};
