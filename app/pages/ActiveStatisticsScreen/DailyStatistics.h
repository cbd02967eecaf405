#pragma once

#include <QtQml/qqmlregistration.h>
#include <QJsonValue>
#include <QObject>

// The figures of one period of the activity statistics.
class DailyStatistics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the statistics page")
    Q_PROPERTY(double newUserCount READ newUserCount NOTIFY changed)
    Q_PROPERTY(double activeUserCount READ activeUserCount NOTIFY changed)
public:
    struct Counts {
        qint64 newUsers = 0;
        qint64 activeUsers = 0;
    };

    using QObject::QObject;

    // "new_user_count" and "active_user_count" of an object; throws BackendError when either
    // is not an integer.
    static Counts read(const QJsonValue& json);
    void fromJson(const QJsonValue& json) { set(read(json)); }
    void set(Counts counts);

    qint64 newUserCount() const { return m_counts.newUsers; }
    qint64 activeUserCount() const { return m_counts.activeUsers; }

signals:
    void changed();

private:
    Counts m_counts;
};
