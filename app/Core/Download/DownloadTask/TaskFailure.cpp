/*
 * Builds the notices for a download that failed or cannot start. summary cuts the engine's reason
 * down to its last part, and tell shows that after the task's name. checkRoom compares the bytes
 * still needed with the free space that freeBytesAt finds by climbing to the nearest folder that
 * exists.
 */
#include "Core/Download/DownloadTask/TaskFailure.h"

#include "Core/Locale/Messages.h"
#include "common/utils/utils.h"
#include "toolkit/Notifier.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

QString TaskFailure::summary(const QString& reason) {
    const QString whole = reason.trimmed();
    // The last ": " counts, so "open a: write b: disk full" gives "disk full".
    const qsizetype lead = whole.lastIndexOf(QLatin1String(": "));
    const QString tail = lead < 0 ? whole : whole.mid(lead + 2).trimmed();
    return tail.isEmpty() ? whole : tail;
}

void TaskFailure::tell(const QString& name, const QString& reason) {
    const QString why = summary(reason);
    // Without a reason the notice is the name alone, with no ": " after it.
    Notifier::instance().show(Messages::translate(QStringLiteral("下载失败")),
                              why.isEmpty() ? name : name + QStringLiteral(": ") + why);
}

qint64 TaskFailure::freeBytesAt(const QString& savepath) {
    if (savepath.isEmpty()) return -1;
    QFileInfo place(savepath);
    // The file or its folder may not be there yet (or any more): the disk is that of the
    // nearest folder that is.
    while (!place.exists()) {
        const QString up = place.absolutePath();
        // At the root the parent path equals the path itself; stopping there ends the climb when
        // nothing along the way exists.
        if (up == place.absoluteFilePath()) return -1;
        place = QFileInfo(up);
    }
    const QStorageInfo disk(place.absoluteFilePath());
    if (!disk.isValid() || !disk.isReady()) return -1;
    return disk.bytesAvailable();
}

bool TaskFailure::checkRoom(const QString& savepath, qint64 needed) {
    const qint64 free = freeBytesAt(savepath);
    // A need of zero or less counts as one byte, so a disk with 0 bytes free still gets the notice
    // and a false.
    const qint64 wanted = std::max<qint64>(needed, 1);
    if (free < 0 || free >= wanted) return true;
    Notifier::instance().show(
        Messages::translate(QStringLiteral("提示")),
        Messages::translateWithArgs(QStringLiteral("保存目录所在磁盘空间不足:还需要%s,可用%s"),
                                    {Utils::GetSizeStr(wanted), Utils::GetSizeStr(free)}));
    return false;
}
