/*
 * Backs the search-input page: the query box text and a history held in a QStringListModel. The
 * history is copied to the application's QSettings under recordsKey after each add or removal.
 * Choosing a query records it and returns it to the previous page through the router. Clearing the
 * history waits for a confirmation dialog first.
 */
#include "pages/SearchTrendsScreen/SearchTrendsController.h"

#include "common/utils/VibrationUtils.h"
#include "common/utils/storage.h"
#include "toolkit/Async.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Router.h"

#include <QPointer>
#include <QSettings>

namespace {
const QString clearDialog = QStringLiteral("pages/SearchTrendsScreen/ClearHistoryDialog.qml");
}  // namespace

SearchTrendsController::SearchTrendsController(QVariant routeArguments)
    : m_routeArguments(std::move(routeArguments)) {
    // Every row insert, row removal and model reset re-announces hasRecords, so the flag needs no
    // bookkeeping of its own.
    const auto changed = [this] { emit hasRecordsChanged(); };
    connect(&m_records, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&m_records, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&m_records, &QAbstractItemModel::modelReset, this, changed);
}

void SearchTrendsController::onInit() {
    loadSearchHistory();
    // History is loaded before the box is filled; an invalid argument leaves the box empty.
    if (m_routeArguments.isValid()) setQueryText(m_routeArguments.toString());
}

QSettings* SearchTrendsController::prefs() const {
    return StorageUtil::instance().prefs();
}

void SearchTrendsController::setQueryText(const QString& text) {
    if (m_queryText == text) return;
    m_queryText = text;
    emit queryTextChanged();
}

void SearchTrendsController::loadSearchHistory() {
    QStringList stored;
    // With no settings store, or no saved key, the list starts empty.
    if (QSettings* settings = prefs(); settings && settings->contains(recordsKey))
        stored = settings->value(recordsKey).toStringList();
    m_records.setStringList(stored);
}

void SearchTrendsController::addSearchHistory(const QString& query) {
    if (query.isEmpty()) return;
    const int existing = static_cast<int>(m_records.stringList().indexOf(query));
    // Example: history [a, b, c] and query b: b is removed, then inserted at row 0, giving [b, a,
    // c]. An eleventh distinct entry drops the last row, keeping ten.
    if (existing >= 0) m_records.removeRows(existing, 1);
    m_records.insertRows(0, 1);
    m_records.setData(m_records.index(0), query);
    if (m_records.rowCount() > maxRecords)
        m_records.removeRows(maxRecords, m_records.rowCount() - maxRecords);
    store();
}

void SearchTrendsController::removeSearchHistory(const QString& query) {
    const int row = static_cast<int>(m_records.stringList().indexOf(query));
    if (row < 0) return;
    m_records.removeRows(row, 1);
    store();
}

void SearchTrendsController::clearSearchHistory() {
    // The reset updates hasRecords through modelReset, and the key is removed rather than stored
    // as an empty list.
    m_records.setStringList({});
    if (QSettings* settings = prefs()) {
        settings->remove(recordsKey);
        settings->sync();
    }
}

void SearchTrendsController::store() {
    QSettings* settings = prefs();
    // Without a settings store the change stays only in this page's model.
    if (!settings) return;
    settings->setValue(recordsKey, m_records.stringList());
    settings->sync();
}

void SearchTrendsController::onSearchClick() {
    const QString query = m_queryText;
    addSearchHistory(query);
    leaveWith(query);
}

void SearchTrendsController::onSearchRecordPress(const QString& record) {
    // The box shows the chosen record before the page leaves.
    setQueryText(record);
    addSearchHistory(record);
    leaveWith(record);
}

void SearchTrendsController::onSearchRecordLongPress() {
    Async::runDetached(VibrationUtils::doVibrate());
}

void SearchTrendsController::leaveWith(const QString& query) {
    Router::instance().backWithResult(query);
}

void SearchTrendsController::askClearSearchHistory() {
    Async::runDetached(confirmClear());
}

QCoro::Task<> SearchTrendsController::confirmClear() {
    QPointer<SearchTrendsController> self(this);
    const QVariant confirmed = co_await Dialogs::instance().open(clearDialog);
    // The dialog may outlive the page, so the history is cleared only if the controller still
    // exists and the dialog returned true.
    if (self && confirmed.toBool()) self->clearSearchHistory();
}
