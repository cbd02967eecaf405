/*
 * Parses .torrent data off the calling thread under limits on size, decode depth, tokens and time.
 * parse wraps a path or byte array in a Source for _compution. _compution runs _process on a
 * detached std::thread and races it against a single-shot timer; whichever reaches the shared
 * Delivery first fulfils the promise the coroutine awaits. _process reads only regular files
 * within maxFileSize and bdecodes under libtorrent's limits. It then runs the metainfo cost check,
 * builds lt::torrent_info, and takes the name and a SHA-1 of the info section.
 */
#include "Core/Download/Torrent/MyTorrent.h"

#include "Core/Download/DownloadTask/TorrentType.h"
#include "Core/Log/LogAreas.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <libtorrent/bdecode.hpp>
#include <libtorrent/torrent_info.hpp>

#include "MetainfoBounds.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// .torrent files come from other programs and the network: bound what one may cost.
lt::load_torrent_limits limits() {
    // The buffer limit equals maxFileSize, so file and byte inputs share the same 10 MiB cap.
    lt::load_torrent_limits bounds;
    bounds.max_buffer_size = int(MyTorrent::maxFileSize);
    bounds.max_decode_depth = 100;
    bounds.max_decode_tokens = 3'000'000;
    return bounds;
}

QByteArray readWhole(const QString& path, qint64 maxSize) {
    // Opening a FIFO or a device blocks or never ends: only regular files are read.
    if (const QFileInfo info(path); info.exists() && !info.isFile())
        throw std::runtime_error("not a regular file: " + path.toStdString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    if (file.size() > maxSize)
        throw std::runtime_error("torrent file too large: " + path.toStdString());
    // Reading one byte past the limit catches data larger than file.size() reported. With maxSize
    // 10 MiB, getting 10 MiB + 1 bytes back proves the file too large.
    const QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize)
        throw std::runtime_error("torrent file too large: " + path.toStdString());
    return bytes;
}

// torrent is set on success. Otherwise error holds the parse failure or the timeout message.
struct Outcome {
    std::optional<MyTorrent> torrent;
    QString error;
};

}  // namespace

QCoro::Task<MyTorrent> MyTorrent::parse(QString path) {
    qCDebug(lcDownloads) << "parse torrent file";
    return _compution(Source(std::move(path)));
}

QCoro::Task<MyTorrent> MyTorrent::parse(QByteArray bytes) {
    qCDebug(lcDownloads) << "parse torrent file";
    return _compution(Source(std::move(bytes)));
}

QCoro::Task<MyTorrent> MyTorrent::_compution(Source input) {
    // Fulfilled once, on this thread: by the parse's thread or by the budget, whichever is
    // first. The relay lives for the whole run, so the parse may end after everything else.
    static QObject* const relay = new QObject;
    struct Delivery {
        QPromise<Outcome> promise;
        bool done = false;
        void deliver(Outcome outcome) {
            // The first delivery wins and later ones are dropped. If the parse finishes after the
            // budget, the timeout error already stands and the parsed result is discarded.
            if (std::exchange(done, true)) return;
            promise.addResult(std::move(outcome));
            promise.finish();
        }
    };
    // Shared by the thread, the timer and this coroutine, so it lives until the last of them lets
    // go.
    auto delivery = std::make_shared<Delivery>();
    delivery->promise.start();
    QFuture<Outcome> parsed = delivery->promise.future();
    // input is copied into the thread. Because the thread is detached, nothing joins or waits for
    // it.
    std::thread([input, delivery] {
        Outcome result;
        try {
            result.torrent = _process(input);
        } catch (const std::exception& e) {
            result.error = QString::fromUtf8(e.what());
        }
        // With relay as context, the lambda is queued to the relay's thread instead of running on
        // this worker.
        QMetaObject::invokeMethod(relay, [delivery, result] { delivery->deliver(result); });
    }).detach();
    QTimer::singleShot(metainfo::kParseBudget, relay, [delivery] {
        delivery->deliver({std::nullopt, QStringLiteral("the torrent took too long to parse")});
    });
    const Outcome outcome = co_await parsed;
    // The text is either the parse failure or the timeout message.
    if (!outcome.torrent) throw std::runtime_error(outcome.error.toStdString());
    co_return *outcome.torrent;
}

MyTorrent MyTorrent::movedTo(const QString& path) const {
    MyTorrent moved = *this;
    moved.m_source = path;
    return moved;
}

QString MyTorrent::keptFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/torrents");
}

MyTorrent MyTorrent::_process(const Source& input) {
    const lt::load_torrent_limits bounds = limits();
    const QString* path = std::get_if<QString>(&input);
    qCDebug(lcDownloads).noquote()
        << "data:"
        << (path ? *path : QStringLiteral("%1 bytes").arg(std::get<QByteArray>(input).size()));
    qCDebug(lcDownloads).noquote() << "torrentType:" << torrentTypeText(TorrentType::FILE);

    static const char* const empty = "file path/contents is empty";
    if (path && path->isEmpty()) throw std::runtime_error(empty);
    // max_buffer_size is int, so readWhole receives the cap as 10 MiB.
    const QByteArray bytes =
        path ? readWhole(*path, bounds.max_buffer_size) : std::get<QByteArray>(input);
    if (bytes.isEmpty()) throw std::runtime_error(empty);
    // Byte input is bounded only here; file input was already bounded inside readWhole.
    if (bytes.size() > bounds.max_buffer_size) throw std::runtime_error("torrent data too large");

    lt::error_code error;
    int errorAt = 0;
    const lt::bdecode_node root =
        lt::bdecode({bytes.constData(), static_cast<std::ptrdiff_t>(bytes.size())}, error, &errorAt,
                    bounds.max_decode_depth, bounds.max_decode_tokens);
    // errorAt gives the byte offset where decoding stopped.
    if (error)
        throw std::runtime_error("not a torrent file: " + error.message() + " at byte " +
                                 std::to_string(errorAt));
    if (root.type() != lt::bdecode_node::dict_t)
        throw std::runtime_error("not a torrent file: the top value is not a dictionary");
    // The cost check runs on the decoded tree before torrent_info builds the file list, so a
    // costly torrent is refused first.
    if (const std::string why = metainfo::tooCostly(root); !why.empty())
        throw std::runtime_error("torrent refused: " + why);
    // Throws lt::system_error (a std::exception) for a metainfo it rejects.
    const lt::torrent_info info(root, bounds);

    MyTorrent torrent;
    torrent.m_name = QString::fromStdString(info.name());
    const lt::span<char const> section = info.info_section();
    // The hash covers the info section's raw bytes, and toHex yields 40 lower-case digits.
    torrent.m_infoHash =
        QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(section.data(), section.size()),
                                                     QCryptographicHash::Sha1)
                                .toHex());
    // The source is stored as given, either the path or the bytes.
    torrent.m_source = input;
    return torrent;
}
