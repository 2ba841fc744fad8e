#pragma once

#include "session/Sound.h"

#include <QList>
#include <QString>

class ConsoleLog;
class MessageExchange;
class ParameterTable;
class ParameterWriter;

// Changes the pedal's sound one parameter at a time, as the effect window's controls do: each
// kind of control sends its own message (ParameterControls::Kind) and keeps its record's value
// as the word the pedal now holds.
class SoundEditor {
public:
    static const QString kLogHarmonicPitch;

    SoundEditor(ParameterTable &parameters, ParameterWriter &writer, MessageExchange &exchange,
        ConsoleLog &log);

    // A dial turned by the player: snapped out of the dead zone, sent (through the throttle
    // unless the writer's SendImmediately is set) and stored. Returns the angle the dial shows.
    int turnDial(int statusWord, int angle);
    // A switch or note-cut box turned by the player: its word stored and sent at once.
    void setSwitch(int statusWord, bool on);
    // A harmonic pitch item chosen: its word sent at once and stored.
    void choosePitch(int item);

    // Sends a word in the message the parameter's control sends, leaving the record as it is:
    // a dial's through the throttle unless SendImmediately is set, every other at once.
    void sendWord(int statusWord, quint32 word);
    // Writes that turn one sound into another (Sound::writesTo), each at once, in their order.
    void sendWrites(const QList<Sound::Write> &writes);

private:
    ParameterTable &m_parameters;
    ParameterWriter &m_writer;
    MessageExchange &m_exchange;
    ConsoleLog &m_log;
};
