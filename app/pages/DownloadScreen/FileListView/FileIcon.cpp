/*
 * Maps a file name to an icon key by scanning a fixed table of extension groups, and maps a key to
 * a one-character string in the icon font through a hash of code points. The two functions are
 * independent: callers pass glyph either findIcon's result or a key of their own, such as folder
 * or doc.
 */
#include "pages/DownloadScreen/FileListView/FileIcon.h"

#include <QHash>
#include <QStringList>

#include <array>

namespace {
// One icon group: the extensions that share an icon, and the key that glyph() is later asked for.
struct Kind {
    QStringList extensions;
    const char* key;
};

// Built once, on first call, as a function-local static; the first group listing an extension
// wins.
const std::array<Kind, 14>& kinds() {
    static const std::array<Kind, 14> table{{
        {{"jpg", "png", "gif", "bmp", "jpeg", "jpe", "jif", "jfif", "jfi", "webp", "tiff", "tif",
          "ico", "svg"},
         "file_image"},
        {{"mp4", "webm", "mpg", "mp2", "mpeg", "mpe",  "mpv", "ocg", "m4p", "m4v", "avi", "wmv",
          "mov", "qt",   "flv", "swf", "mkv",  "rmvb", "rm",  "vob", "3gp", "m4s", "ts"},
         "file_video"},
        {{"mp3", "ogg", "ogm", "wav", "aac", "ape", "flac", "flav", "m4a", "wma"}, "file_audio"},
        {{"7z", "brotli", "bzip2", "gz", "gzip", "rar", "tgz", "xz", "zip", "zstd", "deb", "msi",
          "snap", "iso", "dmg", "dockerfile", "dockerignore"},
         "file_archive"},
        {{"pdf"}, "file_pdf"},
        {{"txt", "docb", "rtf"}, "doc_text"},
        {{"doc", "docm", "dot", "dotm", "docx"}, "file_word"},
        {{"xlsx", "xls", "xlsb", "ods", "fods", "csv"}, "file_excel"},
        {{"pot", "potm", "potx", "ppam", "pps", "ppsm", "ppsx", "ppt", "pptn", "pptx"},
         "file_powerpoint"},
        {{"exe"}, "windows"},
        {{"apk"}, "android"},
        {{"lnk"}, "link_ext"},
        {{"ini", "dlc", "config", "conf", "properties", "prop", "settings", "option", "props",
          "toml", "prefs", "cfg"},
         "cog_alt"},
        {{"html", "htm", "xhtml", "html_vm"}, "html5"},
    }};
    return table;
}

// A key with no entry here, such as cog_alt, falls back to the cog in glyph().
const QHash<QString, char16_t>& glyphs() {
    static const QHash<QString, char16_t> table{
        {QStringLiteral("file"), 0xF016},             // file-o
        {QStringLiteral("doc"), 0xF15B},              // file
        {QStringLiteral("file_image"), 0xF1C5},       // file-image-o
        {QStringLiteral("file_video"), 0xF1C8},       // file-video-o
        {QStringLiteral("file_audio"), 0xF1C7},       // file-audio-o
        {QStringLiteral("file_archive"), 0xF1C6},     // file-archive-o
        {QStringLiteral("file_pdf"), 0xF1C1},         // file-pdf-o
        {QStringLiteral("file_word"), 0xF1C2},        // file-word-o
        {QStringLiteral("file_excel"), 0xF1C3},       // file-excel-o
        {QStringLiteral("file_powerpoint"), 0xF1C4},  // file-powerpoint-o
        {QStringLiteral("link_ext"), 0xF08E},         // external-link
        {QStringLiteral("windows"), 0xF17A},
        {QStringLiteral("android"), 0xF17B},
        {QStringLiteral("html5"), 0xF13B},
        {QStringLiteral("doc_text"), 0xF0F6},     // file-text-o
        {QStringLiteral("folder"), 0xF114},       // folder-o
        {QStringLiteral("folder_open"), 0xF115},  // folder-open-o
    };
    return table;
}

constexpr char16_t cog = 0xF013;
}  // namespace

QString FileIcon::findIcon(const QString& fileName) {
    // With no '.', lastIndexOf gives -1 and the whole name is compared. For "a.tar.gz" only "gz"
    // is compared, which gives file_archive. A trailing '.' leaves an empty extension, which no
    // group lists.
    const QString extension = fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
    for (const Kind& kind : kinds())
        if (kind.extensions.contains(extension)) return QString::fromLatin1(kind.key);
    return QStringLiteral("file");
}

QString FileIcon::glyph(const QString& key) {
    // Using cog as the default means an unknown key still yields one character, and a char16_t
    // always fits in one QChar.
    return QString(QChar(glyphs().value(key, cog)));
}
