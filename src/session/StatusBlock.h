#pragma once

#include "session/Sound.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The pedal's 102-value status reply read into named fields, at the offsets the pedal sends
// them: versions and effect, stored settings, assignments, bypass, and the nineteen parameter
// words (big-endian) from value 26 on.
class StatusBlock {
public:
    static constexpr int kSize = 102;
    // Offsets of the fields in the block.
    static constexpr int kFirmware = 0;
    static constexpr int kAlgorithm = 1; // two binary-coded decimal bytes
    static constexpr int kEffect = 3;
    static constexpr int kFootswitchMode = 4;
    static constexpr int kTuning = 5;
    static constexpr int kSemitones = 6;
    static constexpr int kAssignedFlags = 7; // five bytes
    static constexpr int kAssignedAddresses = 12; // five big-endian 16-bit words
    static constexpr int kBypass = 22;
    static constexpr int kStoreBypass = 23;
    static constexpr int kInstrumentRange = 24;
    static constexpr int kMidiChannel = 25;
    static constexpr int kParameterWords = 26; // nineteen big-endian 32-bit words
    static constexpr int kAssignSlots = 5;

    // Reads the values of a whole block; nothing when fewer than kSize values came.
    static std::optional<StatusBlock> decode(const QByteArray &values);

    quint8 firmware = 0;
    // The two algorithm bytes as the pedal sends them (0x00, 0x13 for "0013").
    std::array<quint8, 2> algorithm {};
    quint8 effect = 0; // binary-coded decimal, as the pedal sends it
    quint8 footswitchMode = 0;
    quint8 tuning = 0;
    qint8 semitones = 0;
    std::array<bool, kAssignSlots> assigned {};
    std::array<quint16, kAssignSlots> assignedAddresses {};
    quint8 bypass = 0; // 1: the effect is bypassed
    quint8 storeBypass = 0; // 1: the pedal keeps its bypass over a power cycle
    quint8 instrumentRange = 0;
    quint8 midiChannel = 0; // 0 or 0xFF: omni
    Sound sound;

    // "12", "0013" and "00": the texts the editor shows and logs.
    QString firmwareText() const;
    QString algorithmText() const;
    QString effectText() const;
    // The algorithm and effect read as decimal numbers ("0013" as 13); nothing when a byte is
    // not binary-coded decimal.
    std::optional<int> algorithmVersion() const;
    std::optional<int> effectNumber() const;
};
