/*
 * Each navigation call prepares an Entry, changes m_stack, then emits the request that the view
 * carries out. Preparing makes a fresh scope, registers the binding's dependencies and controller
 * in it, and builds the page URL and properties. An entry that leaves the stack is retired: any
 * awaited result is delivered, and its scope is parked in m_retired until settle disposes of it.
 * That happens at once when no view is attached, and otherwise when the view calls settle.
 * currentRouteChanged stands for name, arguments and depth together.
 */
#include "toolkit/Router.h"

#include "toolkit/Controller.h"

#include <QQmlEngine>

#include <QCoro/QCoroSignal>

Router& Router::instance() {
    static Router* router = new Router;  // lives for the whole process
    return *router;
}

Router* Router::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void Router::setRoutes(std::vector<Route> routes) {
    m_routes = std::move(routes);
}

const Route* Router::route(const QString& name) const {
    for (const auto& r : m_routes)
        if (r.name == name) return &r;
    return nullptr;
}

QUrl Router::pageUrl(const QString& page) const {
    return m_pageRoot.resolved(QUrl(page));
}

// An unknown name falls back to notFoundRoute, and a table without that route is fatal. properties
// is called with the arguments on every entry, so each visit gets freshly built values.
Router::Prepared Router::prepare(const QString& name, const QVariant& arguments) const {
    const Route* r = route(name);
    if (!r) r = route(notFoundRoute);
    if (!r) qFatal("route table has no %s", qPrintable(notFoundRoute));
    QVariantMap properties = r->properties ? r->properties(arguments) : QVariantMap{};
    return prepare(r->name, r->page, r->binding ? r->binding() : nullptr, std::move(properties),
                   r->transition, arguments);
}

// The binding registers its dependencies in the new scope before it makes the controller, so the
// controller can find them. A controller reaches the page as the "controller" property and
// replaces any property of that name.
Router::Prepared Router::prepare(const QString& name, const QString& page,
                                 std::unique_ptr<Binding> binding, QVariantMap properties,
                                 Transition transition, const QVariant& arguments) const {
    Prepared prepared;
    prepared.entry.name = name;
    prepared.entry.arguments = arguments;
    prepared.entry.transition = transition;
    prepared.entry.scope = std::make_unique<RouteScope>(arguments);
    if (binding) {
        binding->dependencies(*prepared.entry.scope);
        prepared.entry.controller = binding->controller(*prepared.entry.scope);
    }
    if (prepared.entry.controller)
        properties.insert(QStringLiteral("controller"),
                          QVariant::fromValue(prepared.entry.controller));
    prepared.page = pageUrl(page);
    prepared.properties = std::move(properties);
    return prepared;
}

void Router::push(const QString& name, const QVariant& arguments) {
    auto prepared = prepare(name, arguments);
    const bool immediate = prepared.entry.transition == Transition::None;
    m_stack.push_back(std::move(prepared.entry));
    // The stack and currentRoute change before the request goes out, so handlers of the request
    // already see the new route.
    changed();
    emit pushRequested(prepared.page, prepared.properties, immediate);
}

void Router::pushPage(const QString& name, const QString& page, std::unique_ptr<Binding> binding,
                      const QVariantMap& properties, Transition transition,
                      const QVariant& arguments) {
    // Same steps as push, but the page and binding come from the caller instead of from the table.
    auto prepared = prepare(name, page, std::move(binding), properties, transition, arguments);
    const bool immediate = transition == Transition::None;
    m_stack.push_back(std::move(prepared.entry));
    changed();
    emit pushRequested(prepared.page, prepared.properties, immediate);
}

void Router::replace(const QString& name, const QVariant& arguments) {
    auto prepared = prepare(name, arguments);
    const bool immediate = prepared.entry.transition == Transition::None;
    // On an empty stack, replace acts as a push.
    if (!m_stack.empty()) {
        retire(std::move(m_stack.back()));
        m_stack.pop_back();
    }
    m_stack.push_back(std::move(prepared.entry));
    changed();
    emit replaceRequested(prepared.page, prepared.properties, immediate);
    // Without a view, the replaced page's scope is disposed here; with one, the view calls settle
    // when it is idle.
    if (!m_viewAttached) settle();
}

void Router::replaceAll(const QString& name, const QVariant& arguments) {
    auto prepared = prepare(name, arguments);
    const bool immediate = prepared.entry.transition == Transition::None;
    auto old = std::exchange(m_stack, {});
    for (auto& entry : old) retire(std::move(entry));
    m_stack.push_back(std::move(prepared.entry));
    changed();
    emit replaceAllRequested(prepared.page, prepared.properties, immediate);
    if (!m_viewAttached) settle();
}

// The RouteResult lives in the coroutine frame. The entry holds it through a QPointer, so retire
// skips delivery once the frame is gone.
QCoro::Task<QVariant> Router::pushForResult(QString name, QVariant arguments) {
    RouteResult result;
    // Armed before the push, so no delivery can be missed.
    auto delivered = qCoro(&result, &RouteResult::ready);
    push(name, arguments);
    // push moved the prepared entry onto the stack, so the back of the stack is the page just
    // pushed.
    m_stack.back().result = &result;
    co_return co_await std::move(delivered);
}

void Router::back() {
    if (m_stack.empty()) return;
    // Asked first, also as the only page: the home page has its own rule for leaving.
    if (auto* controller = qobject_cast<Controller*>(m_stack.back().controller))
        if (controller->onBackRequested()) return;
    if (m_stack.size() > 1) pop({});
}

void Router::backWithResult(const QVariant& result) {
    if (m_stack.size() > 1) pop(result);
}

// Expects a non-empty stack; back and backWithResult only call it with more than one entry. The
// transition of the page that leaves decides whether the view pops without animation.
void Router::pop(const QVariant& result) {
    const bool immediate = m_stack.back().transition == Transition::None;
    retire(std::move(m_stack.back()), result);
    m_stack.pop_back();
    changed();
    emit popRequested(immediate);
    if (!m_viewAttached) settle();
}

// The scope is moved out so it outlives the entry. Its disposal waits for settle, which lets the
// page still leaving the view go on reading its controller.
void Router::retire(Entry entry, const QVariant& result) {
    if (entry.scope) m_retired.push_back(std::move(entry.scope));
    // The awaiting side resumes on a later turn, never inside this navigation step.
    if (entry.result) emit entry.result->ready(result);
}

// The list is swapped out first, so anything retired during disposal waits for the next settle and
// leaves this loop untouched.
void Router::settle() {
    auto retired = std::exchange(m_retired, {});
    for (auto& scope : retired) scope->dispose();
}

// Detaching settles at once, since no view will call settle afterwards.
void Router::attachView(bool attached) {
    m_viewAttached = attached;
    if (!attached) settle();
}

void Router::changed() {
    emit currentRouteChanged();
}

QString Router::currentRoute() const {
    return m_stack.empty() ? QString() : m_stack.back().name;
}

QVariant Router::arguments() const {
    return m_stack.empty() ? QVariant() : m_stack.back().arguments;
}

QObject* Router::currentController() const {
    return m_stack.empty() ? nullptr : m_stack.back().controller;
}

QStringList Router::stackNames() const {
    QStringList names;
    for (const auto& entry : m_stack) names << entry.name;
    return names;
}

// Pages pushed for a result get an invalid QVariant here. Scopes are disposed at once, even with a
// view attached.
void Router::reset() {
    auto old = std::exchange(m_stack, {});
    for (auto& entry : old) retire(std::move(entry));
    settle();
    m_routes.clear();
    changed();
}
