#pragma once

#include "pages/ActiveStatisticsScreen/DailyStatistics.h"
#include "toolkit/Controller.h"

#include <QtQml/qqmlregistration.h>
#include <QString>

#include <QCoro/QCoroTask>

// The activity statistics: all users, and new and active users of four periods.
class ActiveStatisticsController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its binding")
    Q_PROPERTY(double userCount READ userCount NOTIFY figuresChanged)
    Q_PROPERTY(DailyStatistics* yesterday READ yesterday CONSTANT)
    Q_PROPERTY(DailyStatistics* today READ today CONSTANT)
    Q_PROPERTY(DailyStatistics* last7Days READ last7Days CONSTANT)
    Q_PROPERTY(DailyStatistics* thisMonth READ thisMonth CONSTANT)
    // Whether a fetch has succeeded: its figures show, zeros included.
    Q_PROPERTY(bool loaded READ loaded NOTIFY figuresChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Why the last fetch failed; empty after a success.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    ActiveStatisticsController() = default;

    void onInit() override;

    qint64 userCount() const { return m_userCount; }
    DailyStatistics* yesterday() { return &m_yesterday; }
    DailyStatistics* today() { return &m_today; }
    DailyStatistics* last7Days() { return &m_last7Days; }
    DailyStatistics* thisMonth() { return &m_thisMonth; }
    bool loaded() const { return m_loaded; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }

    // Starts a fetch; a newer fetch supersedes one still under way.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void goBack() const;
    // Fetches and shows all figures of one reply, or none of them.
    QCoro::Task<> fetchStatistics();

signals:
    void figuresChanged();
    void loadingChanged();
    void errorChanged();

private:
    void setLoading(bool loading);
    void setError(const QString& error);

    qint64 m_userCount = 0;
    DailyStatistics m_yesterday;
    DailyStatistics m_today;
    DailyStatistics m_last7Days;
    DailyStatistics m_thisMonth;
    bool m_loaded = false;
    bool m_loading = false;
    QString m_error;
    quint64 m_fetch = 0;
};
