/*
 * Exposes one download task's row texts and flags to QML, all notified through the single changed
 * signal. setTask links six of the task's signals to changed. Each changed also runs followClock,
 * which keeps a one-second timer running while the task downloads or fetches metadata; the timer's
 * ticks emit changed again, so time-based values are read anew each second. Every getter reads the
 * task on demand and returns an empty or false value when no task is set.
 */
#include "widgets/Download/DownloadItemState.h"

#include "Core/Download/DownloadTask/DownloadTask.h"
#include "widgets/Download/DownloadItemController.h"

#include "Core/Locale/Messages.h"

DownloadItemState::DownloadItemState(QObject* parent) : QObject(parent) {
    m_clock.setInterval(1000);
    connect(&m_clock, &QTimer::timeout, this, &DownloadItemState::changed);
    // Connected to its own signal, so any status change starts or stops the clock without separate
    // wiring.
    connect(this, &DownloadItemState::changed, this, &DownloadItemState::followClock);
}

QObject* DownloadItemState::task() const {
    return m_task;
}

void DownloadItemState::setTask(QObject* object) {
    auto* task = qobject_cast<DownloadTask*>(object);
    // A non-task object is stored as null; setting the same task again does nothing.
    if (task == m_task) return;
    // Removes every connection from the old task to this object before the new task is linked, so
    // the old task no longer triggers changed.
    if (m_task) disconnect(m_task, nullptr, this, nullptr);
    m_task = task;
    if (task) {
        for (auto signal : {&DownloadTask::nameChanged, &DownloadTask::downloadedBytesChanged,
                            &DownloadTask::totalBytesChanged, &DownloadTask::speedBytesChanged,
                            &DownloadTask::statusChanged, &DownloadTask::engineTaskChanged})
            connect(task, signal, this, &DownloadItemState::changed);
    }
    emit taskChanged();
    emit changed();
}

void DownloadItemState::followClock() {
    const bool moving = m_task && (m_task->status() == DownloadStatus::Downloading ||
                                   m_task->status() == DownloadStatus::FetchingMetadata);
    // Each tick emits changed, which calls this again; the isActive check keeps that call from
    // restarting the running timer.
    if (moving && !m_clock.isActive())
        m_clock.start();
    else if (!moving)
        m_clock.stop();
}

QString DownloadItemState::sizeText() const {
    // A file size of 0 means no size is known, so nothing is shown.
    if (!m_task || m_task->getFileSize() == 0) return {};
    if (completed())
        return m_task->getSizeStr() + QStringLiteral(" / ") +
               Messages::translate(QStringLiteral("已完成"));
    return m_task->getDownloadedSizeStr() + QStringLiteral(" / ") + m_task->getSizeStr();
}

QString DownloadItemState::stateText() const {
    if (!m_task) return {};
    return downloading() ? m_task->getSpeedStr() : m_task->getStatusStr();
}

QString DownloadItemState::remainingText() const {
    return m_task && downloading() ? m_task->getRemainingTimeStr() : QString();
}

double DownloadItemState::progress() const {
    // A negative progress from the task is shown as 0.
    return m_task ? qMax(0.0, m_task->getDownloadProgess()) : 0.0;
}

bool DownloadItemState::showProgress() const {
    return m_task && (downloading() || m_task->status() == DownloadStatus::FetchingMetadata);
}

bool DownloadItemState::showOtherTool() const {
    // Needs both an inactive task and an info hash.
    return m_task && m_task->isNotActive() && DownloadItemController::canLaunchOtherTool(m_task);
}

bool DownloadItemState::completed() const {
    return m_task && m_task->status() == DownloadStatus::Completed;
}

bool DownloadItemState::downloading() const {
    return m_task && m_task->status() == DownloadStatus::Downloading;
}

bool DownloadItemState::inRecycleBin() const {
    return m_task && m_task->status() == DownloadStatus::InRecycleBin;
}

bool DownloadItemState::filesToChoose() const {
    return m_task && m_task->status() == DownloadStatus::FetchMetadataSuccess;
}

QString DownloadItemState::statusGlyph() const {
    return m_task ? DownloadItemController::getStatusIcon(int(m_task->status())) : QString();
}

QString DownloadItemState::statusName() const {
    return m_task ? DownloadItemController::statusIconName(int(m_task->status())) : QString();
}
