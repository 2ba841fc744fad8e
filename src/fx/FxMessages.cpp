#include "fx/FxMessages.h"
#include "platform/HexText.h"

#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"

namespace FxMessages {


QString bypassMessage(bool on)
{
    return on ? QStringLiteral("0D01") : QStringLiteral("0D00");
}

QString harmonicPitchMessage(quint16 address, int pitchItem)
{
    return QStringLiteral("01") + hexText(address, 4)
        + hexText(DialMapping::HarmonicPitchTable.at(std::size_t(pitchItem)), 8);
}

QString footswitchMessage(bool shortPressChangesPreset, bool longPressBypasses)
{
    return QStringLiteral("08") + (shortPressChangesPreset ? "01" : "00")
        + (longPressBypasses ? "01" : "00");
}

std::optional<FootswitchChoice> footswitchChoice(quint8 mode)
{
    if (mode > 3)
        return std::nullopt;
    return FootswitchChoice { (mode & 2) != 0, (mode & 1) != 0 };
}

QString assignMessage(const std::array<bool, kAssignSlots> &assigned,
    const std::array<std::optional<quint16>, 4> &controlAddresses, quint16 remoteWord)
{
    QString text = QStringLiteral("04");
    for (bool flag : assigned)
        text += flag ? QStringLiteral("01") : QStringLiteral("00");
    for (const std::optional<quint16> &address : controlAddresses)
        text += hexText(address.value_or(0xFFFF), 4);
    return text + hexText(remoteWord, 4);
}

quint8 byteAt(const QByteArray &block, int index)
{
    return index >= 0 && index < block.size() ? quint8(block.at(index)) : 0;
}

quint16 word16At(const QByteArray &block, int index)
{
    return quint16((byteAt(block, index) << 8) | byteAt(block, index + 1));
}

quint32 word32At(const QByteArray &block, int index)
{
    return (quint32(word16At(block, index)) << 16) | word16At(block, index + 2);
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
        lines.append(label + hexText(parameters.value(k), 8));
    }
    return lines;
}

} // namespace FxMessages
