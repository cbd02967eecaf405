/*
 * Holds the administrators' server list as a flat Qt list model for QML. Rows come either from
 * load(), which appends entries from a JSON file, or from assign(), which replaces all rows with a
 * reset. append() wraps each row in the model's insert notifications, so views update row by row.
 * countChanged follows every change so that the QML count property follows rowCount.
 */
#include "pages/BackendScreen/ServerListModel.h"

#include "Core/Log/LogAreas.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

int ServerListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_servers.size());
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const {
    // Out-of-range rows and unknown roles give an empty QVariant.
    if (!index.isValid() || index.row() >= m_servers.size()) return {};
    const Server& server = m_servers.at(index.row());
    switch (role) {
        case NameRole:
            return server.name;
        case UrlRole:
        // The display role shows the URL, the same as UrlRole.
        case Qt::DisplayRole:
            return server.url;
        default:
            return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const {
    return {{NameRole, "name"}, {UrlRole, "url"}};
}

bool ServerListModel::containsUrl(const QString& url) const {
    return indexOfUrl(url) >= 0;
}

QString ServerListModel::urlAt(int row) const {
    // A row outside 0…count-1 gives an empty string rather than failing.
    return row >= 0 && row < m_servers.size() ? m_servers.at(row).url : QString();
}

int ServerListModel::indexOfUrl(const QString& url) const {
    // Linear search. The first matching row wins, and -1 means no match.
    for (int row = 0; row < m_servers.size(); ++row)
        if (m_servers.at(row).url == url) return row;
    return -1;
}

bool ServerListModel::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcService).noquote() << "server list unreadable:" << path;
        return false;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // The document's object is taken before the checks below. For anything but an object,
    // "servers" is then simply missing.
    const QJsonValue servers = document.object().value(QLatin1String("servers"));
    if (!document.isObject() || !servers.isArray()) {
        qCWarning(lcService).noquote() << "server list has no \"servers\":" << path;
        return false;
    }
    // load() does not clear the model, so loading twice lists each server twice.
    for (const QJsonValue& entry : servers.toArray()) {
        const QJsonValue name = entry.toObject().value(QLatin1String("name"));
        const QJsonValue url = entry.toObject().value(QLatin1String("url"));
        if (!name.isString() || !url.isString()) {
            qCWarning(lcService).noquote() << "server list entry without name or url:" << path;
            return false;
        }
        append({name.toString(), url.toString()});
    }
    return true;
}

void ServerListModel::assign(const QList<Server>& servers) {
    beginResetModel();
    m_servers = servers;
    endResetModel();
    // Emitted after the reset so that count reads the new size.
    emit countChanged();
}

void ServerListModel::append(const Server& server) {
    const int row = int(m_servers.size());
    beginInsertRows({}, row, row);
    m_servers.append(server);
    endInsertRows();
    emit countChanged();
}
