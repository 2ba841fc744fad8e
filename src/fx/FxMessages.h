#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class ParameterTable;

// Window-free pieces of the effect settings window: the bypass and footswitch command texts,
// the footswitch choice a mode byte reports, and the log lines of the parameter words.
namespace FxMessages {

// "0D01" bypass on (effect bypassed), "0D00" off.
QString bypassMessage(bool on);

// "08", then the short press (00 bypass, 01 change preset), then the long press (00 change
// preset, 01 bypass).
QString footswitchMessage(bool shortPressChangesPreset, bool longPressBypasses);

// The footswitch choice a mode byte reports (2 x short + long); nothing above 3.
struct FootswitchChoice {
    bool shortPressChangesPreset = false;
    bool longPressBypasses = false;
};
std::optional<FootswitchChoice> footswitchChoice(quint8 mode);

// The nineteen log lines of the parameter words, in status word order.
QStringList parameterValueLogLines(const ParameterTable &parameters);

} // namespace FxMessages
