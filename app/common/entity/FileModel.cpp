/*
 * Reads one search result from the service's JSON into a FileModel and writes it back out. Each
 * field is checked through JsonFields, the name's highlight runs are split once, and the extension
 * comes from the name with its tags removed. toString serializes the object that toJson builds, in
 * compact form.
 */
#include "common/entity/FileModel.h"

#include "common/entity/JsonFields.h"
#include "common/entity/JsonReadError.h"

#include <QJsonDocument>

namespace {
// Gives the text after the last dot, or the whole name when there is no dot. For example,
// "a.tar.gz" gives "gz", "README" gives "README", and "file." gives an empty text.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}
}  // namespace

FileModel FileModel::fromJson(const QJsonObject& json) {
    FileModel model;
    model.id = JsonFields::requiredInteger(json, "id");
    model.detailid = JsonFields::requiredInteger(json, "detailid");
    model.filename = JsonFields::requiredText(json, "filename");
    model.ctime = JsonFields::requiredText(json, "ctime");
    const QJsonValue size = json.value(QLatin1String("size"));
    // The size is checked by hand rather than through requiredInteger, so a fractional size is
    // kept as it is instead of being truncated.
    if (!size.isDouble()) throw JsonReadError("size: expected a number");
    model.size = size.toDouble();
    // The runs are parsed before the extension because the extension is read from their plain
    // text. If the raw filename were used instead, a highlighted "mp4" at the end would keep the
    // surrounding tags in the extension.
    model.m_runs = HighlightRuns::parse(model.filename);
    model.ext = json.value(QLatin1String("type")).toString() == QLatin1String("torrent")
                    ? QStringLiteral("torrent")
                    : extensionOf(model.m_runs.plain());
    return model;
}

QJsonObject FileModel::toJson() const {
    return {{QStringLiteral("id"), id},
            {QStringLiteral("detailid"), detailid},
            {QStringLiteral("filename"), filename},
            {QStringLiteral("size"), size},
            {QStringLiteral("ext"), ext},
            {QStringLiteral("ctime"), ctime}};
}

QString FileModel::toString() const {
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}
