#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QString>

// The administrators' server list ("assets/config/base_url.json"): one row per server with
// its "name" and "url".
class ServerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the administrators' server list")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, UrlRole };
    struct Server {
        QString name;
        QString url;
    };

    static inline const QString assetPath =
        QStringLiteral(":/qt/qml/Tarvio/assets/config/base_url.json");

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Server>& servers() const { return m_servers; }
    bool containsUrl(const QString& url) const;
    Q_INVOKABLE QString urlAt(int row) const;
    Q_INVOKABLE int indexOfUrl(const QString& url) const;

    // Appends the servers of a list file in order. A missing file, text that is no JSON, a
    // missing "servers" or an entry without a text "name" and "url" stops the loading there
    // (the entries before it stay) and gives false.
    bool load(const QString& path = assetPath);
    void assign(const QList<Server>& servers);

signals:
    void countChanged();

private:
    void append(const Server& server);

    QList<Server> m_servers;
};
