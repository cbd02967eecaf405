#pragma once

#include "toolkit/Route.h"
#include "toolkit/RouteResult.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <vector>

class QQmlEngine;
class QJSEngine;

// Named navigation over a page stack. The stack itself is a QML StackView (RouterView.qml)
// that follows the requests this object emits; the router keeps the names, arguments and
// locator scopes, and disposes a page's registrations once the page has left the view.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(QVariant arguments READ arguments NOTIFY currentRouteChanged)
    Q_PROPERTY(int depth READ depth NOTIFY currentRouteChanged)
public:
    static inline const QString notFoundRoute = QStringLiteral("/notFound");

    static Router& instance();
    static Router* create(QQmlEngine*, QJSEngine*);

    void setRoutes(std::vector<Route> routes);
    // Where the pages of the route table and the dialogs live: a page's path is taken
    // relative to it. The application using the router sets it once.
    void setPageRoot(const QUrl& root) { m_pageRoot = root; }
    QUrl pageUrl(const QString& page) const;
    const Route* route(const QString& name) const;

    Q_INVOKABLE void push(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE void replace(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE void replaceAll(const QString& name, const QVariant& arguments = {});
    // Pushes a named route and completes with the result the page leaves with: the value of
    // backWithResult, or an invalid QVariant when it leaves in any other way.
    QCoro::Task<QVariant> pushForResult(QString name, QVariant arguments = {});
    // Offers the request to the current page's controller, which may refuse it and handle it
    // itself; otherwise pops the page unless it is the only one.
    Q_INVOKABLE void back();
    // The page's own way back: pops it (when it is not the only page) with a result for the
    // one that pushed it.
    void backWithResult(const QVariant& result);
    // Pushes a page that is not in the table; `name` is only what currentRoute reports.
    void pushPage(const QString& name, const QString& page, std::unique_ptr<Binding> binding,
                  const QVariantMap& properties = {}, Transition transition = Transition::Default,
                  const QVariant& arguments = {});

    QString currentRoute() const;
    QVariant arguments() const;
    int depth() const { return static_cast<int>(m_stack.size()); }
    QStringList stackNames() const;
    QObject* currentController() const;

    // RouterView calls attachView when it appears and settle whenever it is idle; without a
    // view, scopes are disposed at once.
    Q_INVOKABLE void attachView(bool attached);
    Q_INVOKABLE void settle();

    // Empties the stack and the table; for tests.
    void reset();

signals:
    void currentRouteChanged();
    void pushRequested(const QUrl& page, const QVariantMap& properties, bool immediate);
    void replaceRequested(const QUrl& page, const QVariantMap& properties, bool immediate);
    void replaceAllRequested(const QUrl& page, const QVariantMap& properties, bool immediate);
    void popRequested(bool immediate);

private:
    Router() = default;

    QUrl m_pageRoot;

    struct Entry {
        QString name;
        QVariant arguments;
        std::unique_ptr<RouteScope> scope;
        QObject* controller = nullptr;
        Transition transition = Transition::Default;
        QPointer<RouteResult> result;  // set for a page pushed for its result
    };
    struct Prepared {
        Entry entry;
        QUrl page;
        QVariantMap properties;
    };

    Prepared prepare(const QString& name, const QVariant& arguments) const;
    Prepared prepare(const QString& name, const QString& page, std::unique_ptr<Binding> binding,
                     QVariantMap properties, Transition transition,
                     const QVariant& arguments) const;
    void retire(Entry entry, const QVariant& result = {});
    void pop(const QVariant& result);
    void changed();

    std::vector<Route> m_routes;
    std::vector<Entry> m_stack;
    std::vector<std::unique_ptr<RouteScope>> m_retired;
    bool m_viewAttached = false;
};
