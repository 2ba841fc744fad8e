#pragma once

#include <QString>

#include <optional>

// Version texts such as "1.16" compare by their number: the text with every point removed,
// read as a decimal integer (1.16 is 116, 1.100 is 1100, 2.0 is 20). Greater is newer.
namespace VersionNumber {

// The number of a version text; nothing when the text is empty, holds anything but digits and
// points, has no digit, or is too long to be a version.
std::optional<qint64> of(const QString &text);

// Whether candidate is newer than current; false when either is no version number.
bool isNewer(const QString &candidate, const QString &current);

// The text with every point removed, as the log shows it.
QString withoutPoints(const QString &text);

} // namespace VersionNumber
