#pragma once

#include "common/utils/Reply.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

class QNetworkRequest;

// Base of every client of the search service: the base URL, the time-out, the token headers,
// the debug trace of each request and reply, and the checks every reply goes through.
class BaseProvider : public QObject {
    Q_OBJECT
public:
    using Query = QList<std::pair<QString, QString>>;

    // Configured at once (onInit), so a client carries the base URL chosen when it is made.
    explicit BaseProvider(QObject* parent = nullptr);

    // Base URL := the chosen service URL (AppContext), time-out := 10 s.
    void onInit();

    // The sign-in token in memory (AppContext); when that is empty, the stored record's token
    // (empty without a record), which is then kept in memory.
    static QString getToken();

    QString baseUrl() const { return m_baseUrl; }
    void setBaseUrl(const QString& url) { m_baseUrl = url; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The base URL with `path` appended as text and each query value percent-encoded.
    QUrl urlFor(const QString& path, const Query& query = {}) const;

    // Whether a password or a mailed code may travel to the base URL: over https, or to this
    // machine itself, where nothing crosses a network.
    bool carriesSecrets() const;

    // The notice of a refusal: the translated "Error" over the translated message code.
    static void showRefusal(const QJsonValue& msg);

protected:
    QCoro::Task<Reply> get(const QString& path, const Query& query = {});
    QCoro::Task<Reply> post(const QString& path, const QJsonObject& body, const Query& query = {});
    QCoro::Task<Reply> send(QByteArray method, QString path, Query query,
                            std::optional<QJsonObject> body);
    // Whether requests to the current base URL may carry the sign-in token headers.
    virtual bool mayCarryToken() const { return true; }
    // POSTs a body that holds a password or a code, as the envelope's reply (fromEnvelope);
    // refused with a notice, and nothing sent, when the base URL cannot carry it.
    QCoro::Task<Reply> postSecret(QString path, QJsonObject body);
    // The reply of a request the client refused to send: status 400, body {"msg": msg}, shown
    // as a refusal.
    static Reply refuse(const QJsonValue& msg);
    // refuse() for a password or a code that the base URL cannot carry.
    static Reply refuseInsecure();

private:
    static void authRequestModifier(QNetworkRequest& request, const QByteArray& method,
                                    bool withToken);
    static void logResponseModifier(const Reply& reply);
    static void checkResponseModifier(const Reply& reply);

    QString m_baseUrl;
    std::chrono::milliseconds m_timeout{0};
};
