#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QTimer>
#include <QVariantAnimation>

// The pulse of ScaleAnimation: the scale runs from beginScale to endScale and back, one
// half-cycle per `duration`, until totalRepeatCount half-cycles are done.
class StateAnimationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY settingsChanged)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY settingsChanged)
    Q_PROPERTY(qreal beginScale READ beginScale WRITE setBeginScale NOTIFY settingsChanged)
    Q_PROPERTY(qreal endScale READ endScale WRITE setEndScale NOTIFY settingsChanged)
    Q_PROPERTY(
        int totalRepeatCount READ totalRepeatCount WRITE setTotalRepeatCount NOTIFY settingsChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit StateAnimationState(QObject* parent = nullptr);

    int duration() const { return m_duration; }
    void setDuration(int ms);
    int delay() const { return m_delay.interval(); }
    void setDelay(int ms);
    qreal beginScale() const { return m_begin; }
    void setBeginScale(qreal scale);
    qreal endScale() const { return m_end; }
    void setEndScale(qreal scale);
    int totalRepeatCount() const { return m_total; }
    void setTotalRepeatCount(int count);

    qreal value() const { return m_value; }
    // Half-cycles finished since the last play().
    int count() const { return m_count; }

    // Restarts: the count goes back to 0 and, after the delay, the scale runs forwards from
    // where it stands.
    Q_INVOKABLE void play();

signals:
    void settingsChanged();
    void valueChanged();
    void countChanged();

private:
    void halfCycleFinished();
    void resume();
    void run(QAbstractAnimation::Direction direction);

    QVariantAnimation m_animation;
    QTimer m_delay;
    int m_duration = 130;
    qreal m_begin = 1.0;
    qreal m_end = 1.1;
    int m_total = 4;
    int m_count = 0;
    qreal m_value = 1.0;
};
