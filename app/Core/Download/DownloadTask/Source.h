#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

// Where a download task came from: Tarvio for the resource detail page, Other for the rest.
namespace SourceType {
Q_NAMESPACE
QML_NAMED_ELEMENT(Source)

enum class Source { None, Tarvio, Other };
Q_ENUM_NS(Source)

}  // namespace SourceType

using Source = SourceType::Source;

// "Source." followed by the value's name.
QString sourceText(Source source);
// The value whose stored text this is; none for any other text.
std::optional<Source> sourceFromText(const QString& text);
