/*
 * Gives a record as JSON, with discoveredOn under the key "discovered_on".
 */
#include "Core/Backend/ResourceRecord.h"

QJsonObject ResourceRecord::toJson() const {
    return {{QStringLiteral("infohash"), infohash},
            {QStringLiteral("name"), name},
            {QStringLiteral("size"), size},
            {QStringLiteral("discovered_on"), discoveredOn}};
}
