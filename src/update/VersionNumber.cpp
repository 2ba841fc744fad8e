/*
 * Checks a version text character by character, then removes the points and reads the rest as one
 * decimal number; isNewer compares two such numbers.
 */
#include "update/VersionNumber.h"

namespace VersionNumber {

namespace {
// Far beyond any version text, short enough that the digits always fit in 64 bits.
constexpr qsizetype kMaxLength = 18;
} // namespace

std::optional<qint64> of(const QString &text)
{
    // Eighteen digits stay below 2^63, so toLongLong cannot overflow on any text accepted here.
    if (text.isEmpty() || text.size() > kMaxLength)
        return std::nullopt;
    bool anyDigit = false;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            anyDigit = true;
        else if (c != QLatin1Char('.'))
            return std::nullopt;
    }
    // "." or ".." alone is refused here, because removing the points would leave an empty text.
    if (!anyDigit)
        return std::nullopt;
    bool ok = false;
    const qint64 number = withoutPoints(text).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

bool isNewer(const QString &candidate, const QString &current)
{
    const auto a = of(candidate);
    const auto b = of(current);
    return a && b && *a > *b;
}

QString withoutPoints(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    return digits;
}

} // namespace VersionNumber
