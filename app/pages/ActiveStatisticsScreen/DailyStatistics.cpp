/*
 * Parses one period's counts from JSON and stores them, signalling changed only when a count
 * differs. A non-object value reads as an empty object, so require fails on it.
 */
#include "pages/ActiveStatisticsScreen/DailyStatistics.h"

#include "Core/Backend/BackendError.h"
#include "Core/Backend/JsonInteger.h"

#include <QJsonObject>

DailyStatistics::Counts DailyStatistics::read(const QJsonValue& json) {
    const QJsonObject object = json.toObject();
    return {JsonInteger::require(object.value(QLatin1String("new_user_count"))),
            JsonInteger::require(object.value(QLatin1String("active_user_count")))};
}

void DailyStatistics::set(Counts counts) {
    if (counts.newUsers == m_counts.newUsers && counts.activeUsers == m_counts.activeUsers) return;
    m_counts = counts;
    emit changed();
}
