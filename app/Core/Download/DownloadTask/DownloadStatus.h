#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

// The state of a download task, as QML and the task table know it.
namespace DownloadStatusType {
Q_NAMESPACE
QML_NAMED_ELEMENT(DownloadStatus)

enum class DownloadStatus {
    IDLE,
    FetchingMetadata,
    FetchMetadataFailed,
    FetchMetadataSuccess,
    Downloading,
    Paused,
    Completed,
    Failed,
    Canceled,
    Enqueued,
    InRecycleBin,
    Deleted,
    Unknown,
};
Q_ENUM_NS(DownloadStatus)

}  // namespace DownloadStatusType

using DownloadStatus = DownloadStatusType::DownloadStatus;

// "DownloadStatus." followed by the value's name: the text the task table stores.
QString downloadStatusText(DownloadStatus status);
// The value whose stored text this is; none for any other text.
std::optional<DownloadStatus> downloadStatusFromText(const QString& text);
// The key of the row text in the translation table ("" for Completed and InRecycleBin).
QString downloadStatusKey(DownloadStatus status);
