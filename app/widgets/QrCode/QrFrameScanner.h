#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

// Decodes QR codes from the frames of a camera view, one frame at a time off the UI thread.
// Lives in the QR library: pages reach it through QrScanLibrary, by its properties.
class QrFrameScanner : public QObject {
    Q_OBJECT
    // A QVideoSink; typed QObject because QML tools know the sink only as a plain object.
    Q_PROPERTY(QObject* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static constexpr int frameGapMs = 250;

    using QObject::QObject;

    QObject* videoSink() const { return m_sink; }
    void setVideoSink(QObject* sink);
    bool active() const { return m_active; }
    void setActive(bool active);

signals:
    void videoSinkChanged();
    void activeChanged();
    // A frame held a code; emitted only while active.
    void decoded(const QString& text);

private:
    void onFrame(const QVideoFrame& frame);

    QPointer<QVideoSink> m_sink;
    bool m_active = true;
    bool m_busy = false;
    QElapsedTimer m_sinceLast;
};
