/*
 * Holds the search page's mode, sort, filters and bar actions. Each setter emits its change signal
 * only when the value actually differs, and days turns the publish-time filter into the service's
 * day count.
 */
#include "pages/SearchScreen/SearchScreenData/SearchScreenData.h"

namespace {
// Shared by every setter: it compares, assigns, then emits the given member signal, so writing an
// equal value stays silent.
template <class T, class Signal>
void assign(SearchScreenData* data, T& field, T value, Signal changed) {
    if (field == value) return;
    field = value;
    emit(data->*changed)();
}
}  // namespace

void SearchScreenData::reset() {
    setMode(SearchMode::Common);
    setSortBy(SortBy::Default);
    setTotalSize(TotalSize::Unrestricted);
    setPublishTime(PublishTime::Unrestricted);
    setShowCommon(true);
}

void SearchScreenData::setMode(SearchMode mode) {
    assign(this, m_mode, mode, &SearchScreenData::modeChanged);
}

void SearchScreenData::setSortBy(SortBy sortBy) {
    assign(this, m_sortBy, sortBy, &SearchScreenData::sortByChanged);
}

void SearchScreenData::setTotalSize(TotalSize totalSize) {
    assign(this, m_totalSize, totalSize, &SearchScreenData::totalSizeChanged);
}

void SearchScreenData::setPublishTime(PublishTime publishTime) {
    assign(this, m_publishTime, publishTime, &SearchScreenData::publishTimeChanged);
}

int SearchScreenData::days() const {
    switch (m_publishTime) {
        case PublishTime::Unrestricted:
            return 0;
        case PublishTime::Within_1Day:
            return 1;
        case PublishTime::Within_1Week:
            return 7;
        case PublishTime::Within_1Month:
            // Within_1Month, and any value outside the listed cases, fall through to 30.
            break;
    }
    return 30;
}

void SearchScreenData::setShowCommon(bool show) {
    assign(this, m_showCommon, show, &SearchScreenData::showCommonChanged);
}

void SearchScreenData::setActions(Action leading, Action back) {
    const bool hadLeading = hasLeadingAction();
    m_leadingAction = std::move(leading);
    m_backAction = std::move(back);
    // Only the presence of a leading action is exposed. Swapping one leading action for another,
    // or changing only the back action, emits nothing.
    if (hadLeading != hasLeadingAction()) emit actionsChanged();
}

void SearchScreenData::runLeadingAction() const {
    // An empty action does nothing, e.g. the back arrow in Common mode.
    if (m_leadingAction) m_leadingAction();
}

void SearchScreenData::runBackAction() const {
    if (m_backAction) m_backAction();
}
