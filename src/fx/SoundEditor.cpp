/*
 * Applies one parameter change at a time. Each entry point keeps the record's value in
 * ParameterTable and passes the word to ParameterWriter or MessageExchange, depending on the
 * parameter's Kind. sendWord is the shared dispatch that picks the message by Kind. sendWrites
 * calls it once per write and sets the writer's SendImmediately only around dial writes.
 */
#include "fx/SoundEditor.h"

#include "fx/DialMapping.h"
#include "fx/ParameterControls.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "link/MessageExchange.h"
#include "log/ConsoleLog.h"

using Kind = ParameterControls::Kind;

const QString SoundEditor::kLogHarmonicPitch = QStringLiteral("Send Harmonic Pitch string: ");

SoundEditor::SoundEditor(
    ParameterTable &parameters, ParameterWriter &writer, MessageExchange &exchange, ConsoleLog &log)
    : m_parameters(parameters), m_writer(writer), m_exchange(exchange), m_log(log)
{
}

int SoundEditor::turnDial(int statusWord, int angle)
{
    ParameterWriter::DialResult result;
    // A standard record is tried first, then the assignable one. statusWord must be 0 to 18, since
    // for any other value both lookups give nullptr.
    if (standard_parameter *record = m_parameters.standard(statusWord))
        result = m_writer.SendStandardDial(angle, *record);
    else
        result = m_writer.SendAssignableDial(angle, *m_parameters.assignable(statusWord));
    // Stores the word made from the snapped angle, which is the word actually sent.
    m_parameters.setValue(statusWord, result.word);
    return result.angle;
}

void SoundEditor::setSwitch(int statusWord, bool on)
{
    // What the pedal now holds, for Save Parameters and presets.
    m_parameters.setValue(statusWord, ParameterControls::switchWord(statusWord, on));
    // Sends the stored value, so the record and the message agree; turning Wave on stores and
    // sends 0x400000.
    sendWord(statusWord, m_parameters.value(statusWord));
}

void SoundEditor::choosePitch(int item)
{
    // at() throws for an item outside HarmonicPitchTable.
    const quint32 word = DialMapping::HarmonicPitchTable.at(std::size_t(item));
    sendWord(ParameterTable::FirstHarmonicPitch, word);
    m_parameters.setValue(ParameterTable::FirstHarmonicPitch, word);
}

void SoundEditor::sendWord(int statusWord, quint32 word)
{
    // The address is read here for the note-cut, pitch and dial messages; switches take it from
    // their record inside the writer.
    const quint16 address = m_parameters.address(statusWord);
    switch (ParameterControls::kindOf(statusWord)) {
    case Kind::Switch:
        if (const standard_parameter *record = m_parameters.standard(statusWord))
            m_writer.SendStandardSwitch(word, *record);
        else
            m_writer.SendAssignableSwitch(word, *m_parameters.assignable(statusWord));
        return;
    case Kind::NoteCut:
        // Note-cut boxes build the same text as writeMessageText, but through WriteToDSP, so they
        // are logged as a DSP write.
        m_writer.WriteToDSP(
            QString::fromLatin1(ParameterWriter::kWriteCommandPrefix), address, word);
        return;
    // The harmonic pitch goes through the exchange's SendHexCommand, not the writer.
    case Kind::PitchList: {
        const QString text = ParameterWriter::writeMessageText(address, word);
        m_log.ConsolePrint(kLogHarmonicPitch + text);
        m_exchange.SendHexCommand(text);
        return;
    }
    case Kind::Dial:
        m_writer.SendDialWord(word, address, ParameterTable::nameOf(statusWord));
        return;
    }
}

void SoundEditor::sendWrites(const QList<Sound::Write> &writes)
{
    for (const Sound::Write &write : writes) {
        // Only a dial's message waits; the flag is set for it alone, so that a dial the
        // player turns while a write's error is shown still goes through the throttle.
        const bool dial = ParameterControls::kindOf(write.statusWord) == Kind::Dial;
        m_writer.SendImmediately = dial;
        sendWord(write.statusWord, write.word);
        // Cleared after every write, so the flag never stays set after the loop ends.
        m_writer.SendImmediately = false;
    }
}
