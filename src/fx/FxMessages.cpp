/*
 * Builds the bypass and footswitch command hex texts, reads a footswitch mode byte back into its
 * two choices, and formats every parameter word as a log line.
 */
#include "fx/FxMessages.h"
#include "platform/HexText.h"

#include "fx/ParameterTable.h"

namespace FxMessages {


QString bypassMessage(bool on)
{
    return on ? QStringLiteral("0D01") : QStringLiteral("0D00");
}

QString footswitchMessage(bool shortPressChangesPreset, bool longPressBypasses)
{
    // For example, short press changes preset and long press does not bypass gives "080100".
    return QStringLiteral("08") + (shortPressChangesPreset ? "01" : "00")
        + (longPressBypasses ? "01" : "00");
}

std::optional<FootswitchChoice> footswitchChoice(quint8 mode)
{
    if (mode > 3)
        return std::nullopt;
    // For example, mode 2 means the short press changes preset and the long press does not bypass.
    return FootswitchChoice { (mode & 2) != 0, (mode & 1) != 0 };
}

QStringList parameterValueLogLines(const ParameterTable &parameters)
{
    // The labels are the log's own short names; "Sub Mix" alone has no TAB, and the noise gate
    // lines use the records' names.
    static const char *const kLabels[ParameterTable::kCount]
        = { "Dry: \t", "Sub Mix: ", "Sub -1: \t", "Sub -2: \t", "Wave: \t", "LPF: \t", "HPF: \t",
              "1st Harmonic: \t", "Split: \t", "Range: \t", "Input Lvl: \t", "Harmonic pitch: \t",
              "Clip: \t", "Dominant notes cut: \t", "High notes cut: \t", "Dry HPF: \t",
              "Limit Range UP: \t", nullptr, nullptr };
    QStringList lines;
    for (int k = 0; k < ParameterTable::kCount; ++k) {
        const QString label = kLabels[k] ? QString::fromLatin1(kLabels[k])
                                         : ParameterTable::nameOf(k) + QStringLiteral(": \t");
        // Each word is printed as 8 hex digits after its label.
        lines.append(label + hexText(parameters.value(k), 8));
    }
    return lines;
}

} // namespace FxMessages
