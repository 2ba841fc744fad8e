#pragma once

#include <QLatin1Char>
#include <QString>

// A number as upper-case hexadecimal, zero-padded to the given digits: the form every message
// to the pedal and every log line uses.
inline QString hexText(quint64 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}
