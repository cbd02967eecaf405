/*
 * Builds sample tasks and engine answers from a single index i, so the hash, magnet, name and id
 * of a sample all follow from i.
 */
#include "TaskSamples.h"

#include <QJsonArray>
#include <QJsonObject>

namespace TaskSamples {

QString hashOf(int i) {
    // The number is written in base 16, right-aligned to width 40 with zero fill: 26 gives 38
    // zeros followed by "1a".
    return QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
}

QString magnetOf(int i) {
    return QStringLiteral("magnet:?xt=urn:btih:") + hashOf(i);
}

api::Task engineTask(int i, qint64 done, qint64 speed) {
    // Going through api::Task::fromJson gives the sample the same parsing as a real engine reply:
    // id "e<i>", name and hash both hashOf(i), size 1000, under /tmp/downloads.
    const QJsonObject json{
        {"id", QStringLiteral("e%1").arg(i)},
        {"meta", QJsonObject{{"req", QJsonObject{{"url", magnetOf(i)}}},
                             {"opts", QJsonObject{{"name", hashOf(i)},
                                                  {"path", "/tmp/downloads"},
                                                  {"selectFiles", QJsonArray{}}}},
                             {"res", QJsonObject{{"name", hashOf(i)},
                                                 {"size", 1000},
                                                 {"range", false},
                                                 {"files", QJsonArray{}},
                                                 {"hash", hashOf(i)}}}}},
        {"status", "running"},
        {"progress", QJsonObject{{"used", 1}, {"speed", speed}, {"downloaded", done}}},
        {"createdAt", "2026-01-01T00:00:00Z"},
        {"updatedAt", "2026-01-01T00:00:00Z"}};
    return api::Task::fromJson(json);
}

api::ResolveResult twoFiles() {
    api::ResolveResult result;
    result.id = QStringLiteral("r1");
    result.res.name = QStringLiteral("pack");
    api::FileInfo f;
    f.name = QStringLiteral("a.iso");
    f.size = 5;
    // Both entries are the same FileInfo, "a.iso" of 5 bytes.
    result.res.files = {f, f};
    return result;
}

}  // namespace TaskSamples
