#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <variant>

// A parsed .torrent file: its name and info hash, with what it was parsed from.
class MyTorrent {
public:
    // A path, or the file's bytes.
    using Source = std::variant<QString, QByteArray>;
    // The largest .torrent file that is read.
    static constexpr qint64 maxFileSize = 10 * 1024 * 1024;

    // Both parse on a thread of their own and fail with std::runtime_error: "file path/contents
    // is empty" for an empty input or file, else the reason the file could not be read or
    // parsed. A file of too many files is refused before it is built; a parse that outlasts
    // the budget fails, and its thread, which nothing waits for, not even the exit, ends alone.
    static QCoro::Task<MyTorrent> parse(QString path);
    static QCoro::Task<MyTorrent> parse(QByteArray bytes);

    // "name.utf-8" of the info dictionary when present, else its "name".
    QString name() const { return m_name; }
    // 40 lower-case hex digits: the SHA-1 of the bencoded info dictionary.
    QString infoHash() const { return m_infoHash; }
    const Source& source() const { return m_source; }
    // The same torrent, read from the file at `path` (a copy of what it was parsed from).
    MyTorrent movedTo(const QString& path) const;

    // Where shared .torrent files are kept: "torrents" in the user's documents folder.
    static QString keptFolder();

private:
    static QCoro::Task<MyTorrent> _compution(Source input);
    // The worker's body; throws on any failure.
    static MyTorrent _process(const Source& input);

    QString m_name;
    QString m_infoHash;
    Source m_source;
};
