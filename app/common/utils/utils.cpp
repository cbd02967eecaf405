/*
 * Formats sizes and durations, maps file extensions to icon names, and makes the default download
 * folder.
 */
#include "common/utils/utils.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>

QString Utils::GetSizeStr(const QVariant& bytes) {
    const auto type = bytes.typeId();
    // Only true numeric types count; the string "1024" gives "0KB".
    const bool numeric = type == QMetaType::Int || type == QMetaType::UInt ||
                         type == QMetaType::LongLong || type == QMetaType::ULongLong ||
                         type == QMetaType::Long || type == QMetaType::ULong ||
                         type == QMetaType::Double || type == QMetaType::Float;
    if (!numeric) return QStringLiteral("0KB");
    const double value = bytes.toDouble();
    constexpr double kb = 1024.0, mb = kb * 1024, gb = mb * 1024;
    // Each unit is chosen by the first threshold the value stays under. For example, 1536 is under
    // 1048576, so it shows as 1536 / 1024 = "1.50 KB".
    if (value < kb) return QString::number(value, 'f', 2) + QStringLiteral(" B");
    if (value < mb) return QString::number(value / kb, 'f', 2) + QStringLiteral(" KB");
    if (value < gb) return QString::number(value / mb, 'f', 2) + QStringLiteral(" MB");
    return QString::number(value / gb, 'f', 2) + QStringLiteral(" GB");
}

QString Utils::FormatDuration(std::chrono::milliseconds duration) {
    using namespace std::chrono;
    const auto hours = duration_cast<std::chrono::hours>(duration).count();
    const auto totalMinutes = duration_cast<minutes>(duration).count();
    const auto minutesPart = totalMinutes - 60 * hours;
    // Example: 3725000 ms gives 1 hour and 62 total minutes, so minutesPart is 2, and 3725 - 60 *
    // 62 = 5 seconds, which formats as "01:02:05".
    const auto secondsPart = duration_cast<seconds>(duration).count() - 60 * totalMinutes;
    // Pads to two digits; 100 hours or more simply makes the field wider.
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(hours) + u':' + two(minutesPart) + u':' + two(secondsPart);
}

QString Utils::getIcon(const QString& extension) {
    // Built once, on the first call.
    static const QHash<QString, QString> icons = [] {
        QHash<QString, QString> table;
        const auto add = [&table](const char* icon, std::initializer_list<const char*> exts) {
            for (const char* ext : exts)
                table.insert(QString::fromLatin1(ext), QLatin1String(icon));
        };
        add("movie", {"mp4", "mkv", "avi", "rmvb", "wmv", "mov", "flv", "f4v", "m4v", "rm", "3gp",
                      "3g2", "webm"});
        add("music_note",
            {"mp3", "wav", "flac", "ape", "aac", "ogg", "wma", "m4a", "m4r", "amr", "mid"});
        add("image", {"jpg", "jpeg", "png", "bmp", "gif", "webp", "psd", "svg", "tiff", "tif",
                      "raw", "dng"});
        add("description", {"txt", "doc", "docx", "xls", "xlsx"});
        add("archive", {"7z", "zip", "rar", "tar", "gz"});
        return table;
    }();
    // The lookup is case-sensitive, so "MP4" gets "folder", as does any unknown extension.
    return icons.value(extension, QStringLiteral("folder"));
}

QString Utils::getDefaultSavePath() {
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/downloads";
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create the download folder " + path.toStdString());
    return path;
}
