/*
 * Drives a back-and-forth scale pulse with one QVariantAnimation and a single-shot delay timer.
 * play resets the count and starts the timer. resume then runs forwards from the current value,
 * and each finished half-cycle raises the count and runs the whole span in the other direction
 * until totalRepeatCount is reached. value mirrors each animation step for QML.
 */
#include "widgets/Animation/StateAnimationState.h"

#include <QEasingCurve>

StateAnimationState::StateAnimationState(QObject* parent) : QObject(parent) {
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    m_delay.setSingleShot(true);
    // A play waits 200 ms by default before the scale moves; setDelay replaces this interval.
    m_delay.setInterval(200);
    connect(&m_delay, &QTimer::timeout, this, &StateAnimationState::resume);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_value = v.toReal();
        emit valueChanged();
    });
    connect(&m_animation, &QAbstractAnimation::finished, this,
            &StateAnimationState::halfCycleFinished);
}

void StateAnimationState::setDuration(int ms) {
    m_duration = ms;
    emit settingsChanged();
}

void StateAnimationState::setDelay(int ms) {
    m_delay.setInterval(ms);
    emit settingsChanged();
}

void StateAnimationState::setBeginScale(qreal scale) {
    m_begin = scale;
    m_value = scale;
    emit settingsChanged();
    emit valueChanged();
}

void StateAnimationState::setEndScale(qreal scale) {
    m_end = scale;
    emit settingsChanged();
}

void StateAnimationState::setTotalRepeatCount(int count) {
    m_total = count;
    emit settingsChanged();
}

void StateAnimationState::play() {
    m_count = 0;
    emit countChanged();
    m_animation.stop();  // where it stands; the next run starts from there
    m_delay.start();
}

void StateAnimationState::resume() {
    // Forwards from where the scale stands, in the part of a half-cycle that is left.
    const qreal span = m_end - m_begin;
    // The share of the span still to run: with begin 1.0, end 1.1 and value 1.05, left is 0.5, so
    // a 130 ms duration runs for 65 ms. Equal begin and end give 0 ms.
    const qreal left = span == 0 ? 0 : qBound<qreal>(0, (m_end - m_value) / span, 1);
    m_animation.setDuration(qRound(m_duration * left));
    m_animation.setStartValue(m_value);
    m_animation.setEndValue(m_end);
    m_animation.setDirection(QAbstractAnimation::Forward);
    m_animation.start();
}

void StateAnimationState::run(QAbstractAnimation::Direction direction) {
    m_animation.setDuration(m_duration);
    m_animation.setStartValue(m_begin);
    m_animation.setEndValue(m_end);
    m_animation.setDirection(direction);
    m_animation.start();
}

void StateAnimationState::halfCycleFinished() {
    ++m_count;
    emit countChanged();
    // Stops once the count reaches the total; a total of 0 or less still lets the first forward
    // half-cycle run, and stops after it.
    if (m_count >= m_total) return;
    // Alternates direction: after a forward half-cycle, the animation plays the full span
    // backward, from endScale down to beginScale.
    run(m_animation.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                               : QAbstractAnimation::Forward);
}
