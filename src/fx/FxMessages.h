#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <optional>

class ParameterTable;

// Window-free pieces of the effect settings window: the command texts it sends and the reading
// of the status block it is filled from.
namespace FxMessages {

// Slots of the pedal's assignable inputs, in the order of the status block and the message.
enum AssignSlot { ControlI, ControlII, ControlIII, ControlIV, RemoteFootswitch };
inline constexpr int kAssignSlots = 5;
// Remote footswitch words: what the footswitch input does when assigned.
inline constexpr quint16 kRemoteNotAssigned = 0xFFFF;
inline constexpr quint16 kRemoteBypass = 0xFFFE;
inline constexpr quint16 kRemotePreset = 0xFFFD;

// "0D01" bypass on (effect bypassed), "0D00" off.
QString bypassMessage(bool on);

// "01" + address + the pitch word of a harmonic pitch item (0 = -12 ... 24 = +12).
QString harmonicPitchMessage(quint16 address, int pitchItem);

// "08", then the short press (00 bypass, 01 change preset), then the long press (00 change
// preset, 01 bypass).
QString footswitchMessage(bool shortPressChangesPreset, bool longPressBypasses);

// The footswitch choice a mode byte reports (2 x short + long); nothing above 3.
struct FootswitchChoice {
    bool shortPressChangesPreset = false;
    bool longPressBypasses = false;
};
std::optional<FootswitchChoice> footswitchChoice(quint8 mode);

// "04", five assigned flags, four control addresses (nothing = "Not Assigned", FFFF) and the
// remote word.
QString assignMessage(const std::array<bool, kAssignSlots> &assigned,
    const std::array<std::optional<quint16>, 4> &controlAddresses, quint16 remoteWord);

// Reading the status block: one byte, a big-endian 16-bit and 32-bit number at an index.
// Indices past the end read as 0; the caller has checked the block's length.
quint8 byteAt(const QByteArray &block, int index);
quint16 word16At(const QByteArray &block, int index);
quint32 word32At(const QByteArray &block, int index);

// The nineteen log lines of the parameter words, in status word order.
QStringList parameterValueLogLines(const ParameterTable &parameters);

} // namespace FxMessages
