/*
 * Builds a DetailRecord from the detail reply's JSON object, reading one key after another through
 * checked readers that throw JsonReadError. The first bad key ends the read, so a caller never
 * receives a partly filled record.
 */
#include "pages/DetailScreen/DetailRecord.h"

#include "Core/Download/DownloadTask/InfoHash.h"
#include "common/entity/JsonFields.h"
#include "common/entity/JsonReadError.h"

#include <string>

namespace {
// Accepts only a JSON number. A string such as "12", a null or a missing key throws "total_size:
// expected a number" for "total_size".
double requiredNumber(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble()) throw JsonReadError(std::string(key) + ": expected a number");
    return value.toDouble();
}
}  // namespace

DetailRecord DetailRecord::fromJson(const QJsonObject& json) {
    DetailRecord record;
    // Only the hash itself: trackers or web seeds appended to it would be contacted as soon
    // as the page resolves the link.
    record.infoHash = InfoHash::ofField(JsonFields::requiredText(json, "magnet"));
    record.fileName = JsonFields::requiredText(json, "filename");
    record.totalSize = requiredNumber(json, "total_size");
    record.averageRating = requiredNumber(json, "average_rating");
    record.lastDownloadedAt = JsonFields::optionalDateTime(json, "last_downloaded_at");
    record.downloadCount = JsonFields::requiredInteger(json, "download_count");
    record.numRatings = JsonFields::requiredInteger(json, "num_ratings");
    record.myRating = JsonFields::integer(json, "my_rating", 0);
    record.favouritedCount = JsonFields::integer(json, "favourited_count", 0);
    record.keywords = JsonFields::requiredTextList(json, "keywords");
    return record;
}
