#pragma once

#include "toolkit/RouteResult.h"

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

class QQmlEngine;
class QJSEngine;

// Dialogs a controller can await. DialogHost.qml shows each requested dialog; the dialog
// hands its result back through close().
class Dialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Dialogs& instance();
    static Dialogs* create(QQmlEngine*, QJSEngine*);

    // Opens the dialog page (a path under the router's page root) and completes with its
    // result.
    QCoro::Task<QVariant> open(const QString& page, QVariantMap properties = {});

    Q_INVOKABLE void close(int id, const QVariant& result);
    // Opens a file or folder dialog of QtQuick.Dialogs, or says with one notice that it
    // cannot load here; false then.
    Q_INVOKABLE bool openPicker(QObject* picker);
    // A dialog page that did not load: one notice, and its caller gets no result.
    Q_INVOKABLE void loadFailed(int id, const QString& error);

signals:
    void openRequested(int id, const QUrl& page, const QVariantMap& properties);
    void closed(int id, const QVariant& result);

private:
    Dialogs() = default;
    int m_nextId = 1;
    QSet<int> m_open;
    QHash<int, QPointer<RouteResult>> m_pending;
};
