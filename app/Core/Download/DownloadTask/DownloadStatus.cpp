/*
 * Converts DownloadStatus to and from the text stored in the task table using Qt's meta-enum
 * names. It also maps each value to the translation key used for its display text.
 */
#include "Core/Download/DownloadTask/DownloadStatus.h"

#include <QMetaEnum>

namespace {
const QMetaEnum& meta() {
    // Built once on first use and shared by every conversion.
    static const QMetaEnum e = QMetaEnum::fromType<DownloadStatus>();
    return e;
}
const QString prefix = QStringLiteral("DownloadStatus.");
}  // namespace

// For Paused this gives "DownloadStatus.Paused". Renaming an enum value changes the stored text,
// and rows holding the old name then fail to parse.
QString downloadStatusText(DownloadStatus status) {
    return prefix + QLatin1String(meta().valueToKey(static_cast<int>(status)));
}

std::optional<DownloadStatus> downloadStatusFromText(const QString& text) {
    // Text without the prefix, such as a bare "Paused", is refused.
    if (!text.startsWith(prefix)) return std::nullopt;
    bool ok = false;
    // A name that is not a value of the enum leaves ok false and gives nullopt.
    const int value = meta().keyToValue(text.mid(prefix.size()).toLatin1().constData(), &ok);
    if (!ok) return std::nullopt;
    return static_cast<DownloadStatus>(value);
}

QString downloadStatusKey(DownloadStatus status) {
    switch (status) {
        case DownloadStatus::IDLE:
            return QStringLiteral("空闲");
        case DownloadStatus::FetchingMetadata:
            return QStringLiteral("获取元数据中...");
        case DownloadStatus::FetchMetadataFailed:
            return QStringLiteral("暂无可用元数据");
        case DownloadStatus::FetchMetadataSuccess:
            return QStringLiteral("获取元数据成功");
        case DownloadStatus::Downloading:
            return QStringLiteral("下载中");
        case DownloadStatus::Paused:
            return QStringLiteral("已暂停");
        case DownloadStatus::Completed:
            // An empty key makes getStatusStr show no status text for Completed and InRecycleBin.
            return {};
        case DownloadStatus::Failed:
            return QStringLiteral("下载失败");
        case DownloadStatus::Canceled:
            return QStringLiteral("已取消");
        case DownloadStatus::Enqueued:
            return QStringLiteral("等待中");
        case DownloadStatus::InRecycleBin:
            return {};
        case DownloadStatus::Deleted:
            return QStringLiteral("未知");
        case DownloadStatus::Unknown:
            return QStringLiteral("未知");
    }
    return QStringLiteral("未知");
}
