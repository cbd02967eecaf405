/*
 * Takes frames from a QVideoSink and decodes at most one at a time on the Qt Concurrent pool, no
 * more than once per frameGapMs. m_busy stays set until the watcher's finished slot runs, so
 * frames that arrive meanwhile are dropped rather than queued.
 */
#include "widgets/QrCode/QrFrameScanner.h"

#include "widgets/QrCode/QrCodeReader.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

void QrFrameScanner::setVideoSink(QObject* object) {
    auto* sink = qobject_cast<QVideoSink*>(object);
    if (m_sink == sink) return;
    // Cuts every connection from the old sink to this object, so a replaced sink no longer feeds
    // frames.
    if (m_sink) disconnect(m_sink, nullptr, this, nullptr);
    m_sink = sink;
    if (m_sink) connect(m_sink, &QVideoSink::videoFrameChanged, this, &QrFrameScanner::onFrame);
    emit videoSinkChanged();
}

void QrFrameScanner::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    emit activeChanged();
}

void QrFrameScanner::onFrame(const QVideoFrame& frame) {
    if (!m_active || m_busy) return;
    // With a 250 ms gap, a frame 100 ms after the last accepted one is skipped. The timer restarts
    // only for accepted frames.
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < frameGapMs) return;
    m_sinceLast.start();
    m_busy = true;
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_busy = false;
        const auto text = watcher->result();
        // m_active is read again here because scanning may have been switched off while the decode
        // ran.
        if (text && m_active) emit decoded(*text);
    });
    watcher->setFuture(
        QtConcurrent::run([image = frame.toImage()] { return QrCodeReader::decode(image); }));
}
