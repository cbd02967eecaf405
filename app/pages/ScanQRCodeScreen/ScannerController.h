#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// Whether the scan view looks for codes: paused while a result is handled.
class ScannerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the scan page")
    Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
public:
    using QObject::QObject;

    bool paused() const { return m_paused; }
    void pause() { setPaused(true); }
    void resume() { setPaused(false); }

signals:
    void pausedChanged();

private:
    void setPaused(bool paused) {
        if (m_paused == paused) return;
        m_paused = paused;
        emit pausedChanged();
    }

    bool m_paused = false;
};
