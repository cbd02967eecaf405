#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QTimer>

class DownloadTask;

// The texts and flags one task row shows, kept current with the task: every
// change of the task notifies once, and a running task is looked at each second
// for the idle link.
class DownloadItemState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* task READ task WRITE setTask NOTIFY taskChanged)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString stateText READ stateText NOTIFY changed)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool showProgress READ showProgress NOTIFY changed)
    Q_PROPERTY(bool showOtherTool READ showOtherTool NOTIFY changed)
    Q_PROPERTY(bool completed READ completed NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    Q_PROPERTY(bool inRecycleBin READ inRecycleBin NOTIFY changed)
    Q_PROPERTY(bool filesToChoose READ filesToChoose NOTIFY changed)
    Q_PROPERTY(QString statusGlyph READ statusGlyph NOTIFY changed)
    Q_PROPERTY(QString statusName READ statusName NOTIFY changed)
public:
    explicit DownloadItemState(QObject* parent = nullptr);

    QObject* task() const;
    void setTask(QObject* task);

    // Empty while no total size is known.
    QString sizeText() const;
    // The speed while downloading, else the state's text.
    QString stateText() const;
    QString remainingText() const;
    // 0 while the engine has no task for it.
    double progress() const;
    bool showProgress() const;
    // Idle for 15 s while it should be moving, and a link another tool can take.
    bool showOtherTool() const;
    bool completed() const;
    bool downloading() const;
    bool inRecycleBin() const;
    bool filesToChoose() const;
    QString statusGlyph() const;
    QString statusName() const;

signals:
    void taskChanged();
    void changed();

private:
    void followClock();

    QPointer<DownloadTask> m_task;
    QTimer m_clock;
};
