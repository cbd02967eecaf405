#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMap>
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QStringList>

// The search options. Their text form is "<Enum>.<Value>", as SortBy.Total_Size.
namespace Constants {
Q_NAMESPACE
QML_NAMED_ELEMENT(Constants)

enum class SearchMode { Common, Hot, Favorite, History };
Q_ENUM_NS(SearchMode)

enum class SortBy { Default, Discovered_On, Total_Size, Downloaded_Count, Average_Rating };
Q_ENUM_NS(SortBy)

enum class TotalSize { Unrestricted, Over_1GB, Between_0_1GB };
Q_ENUM_NS(TotalSize)

enum class PublishTime { Unrestricted, Within_1Day, Within_1Week, Within_1Month };
Q_ENUM_NS(PublishTime)

template <class E>
QString toString(E value) {
    const QMetaEnum meta = QMetaEnum::fromType<E>();
    return QString::fromLatin1(meta.enumName()) + u'.' +
           QString::fromLatin1(meta.valueToKey(static_cast<int>(value)));
}

// Each subscribed tracker-list URL with its candidates: the URL itself, then its mirror on the
// CDN and on the two download proxies. Built once, at first use, from the build settings.
const QMap<QString, QStringList>& allTrackerSubscribeUrlCdns();
}  // namespace Constants

using Constants::PublishTime;
using Constants::SearchMode;
using Constants::SortBy;
using Constants::TotalSize;
