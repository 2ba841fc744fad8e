/*
 * Reads a raw status reply into a StatusBlock field by field at its fixed offsets, and turns the
 * firmware, algorithm and effect bytes into the texts the editor shows and the numbers it checks.
 */
#include "session/StatusBlock.h"
#include "platform/HexText.h"

#include <QtEndian>

namespace {


std::optional<int> decimalOf(const QString &text)
{
    bool ok = false;
    // Base 10 only, so a hex digit such as the A in "1A" makes the read fail and the caller gets
    // nothing.
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<StatusBlock> StatusBlock::decode(const QByteArray &values)
{
    // Values past kSize are ignored; a short reply gives nothing rather than a partly filled
    // block.
    if (values.size() < kSize)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(values.constData());
    StatusBlock block;
    block.firmware = bytes[kFirmware];
    block.algorithm = { bytes[kAlgorithm], bytes[kAlgorithm + 1] };
    block.effect = bytes[kEffect];
    block.footswitchMode = bytes[kFootswitchMode];
    block.tuning = bytes[kTuning];
    // The byte is read as signed, so 0xFE gives -2 semitones.
    block.semitones = static_cast<qint8>(bytes[kSemitones]);
    for (int slot = 0; slot < kAssignSlots; ++slot) {
        block.assigned[std::size_t(slot)] = bytes[kAssignedFlags + slot] != 0;
        block.assignedAddresses[std::size_t(slot)]
            = qFromBigEndian<quint16>(bytes + kAssignedAddresses + 2 * slot);
    }
    block.bypass = bytes[kBypass];
    block.storeBypass = bytes[kStoreBypass];
    block.instrumentRange = bytes[kInstrumentRange];
    block.midiChannel = bytes[kMidiChannel];
    for (int k = 0; k < Sound::kWords; ++k)
        block.sound.setWord(k, qFromBigEndian<quint32>(bytes + kParameterWords + 4 * k));
    return block;
}

QString StatusBlock::firmwareText() const
{
    return QString::number(firmware);
}

QString StatusBlock::algorithmText() const
{
    return hexText(algorithm[0], 2) + hexText(algorithm[1], 2);
}

QString StatusBlock::effectText() const
{
    return hexText(effect, 2);
}

// Reading the hex text back as decimal undoes the binary-coded decimal: bytes 0x00 and 0x13 give
// "0013", then 13.
std::optional<int> StatusBlock::algorithmVersion() const
{
    return decimalOf(algorithmText());
}

std::optional<int> StatusBlock::effectNumber() const
{
    return decimalOf(effectText());
}
