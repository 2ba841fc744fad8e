#pragma once

#include <QString>

#include <array>

class ConsoleLog;
class MessageExchange;
class UsbTransport;

// The note filter: at most two of eight low notes (A2 to E3) that the pedal cuts, sent as
// 0x09, first note code, second note code (0xFF where none).
class NoteCutFilter {
public:
    struct Note {
        const char *name; // the check box's text
        const char *control; // the check box's name
        quint8 code;
    };
    static constexpr int kNoteCount = 8;
    static constexpr int kMaxTicked = 2;
    static constexpr quint8 kNone = 0xFF;
    // In note order, lowest first; the code is the index.
    static const std::array<Note, kNoteCount> kNotes;

    static const QString kLogByte1;
    static const QString kLogByte2;
    static const QString kLogMessage;

    NoteCutFilter(UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log);

    // Ticks or clears a note; returns whether the note now has the asked state. A third note
    // is refused: with two chosen only those two can change.
    bool setTicked(int note, bool ticked);
    bool isTicked(int note) const { return m_ticked.at(note); }
    int tickedCount() const;
    // Whether the player may change the note now: a ticked note always, the others only while
    // fewer than two are ticked.
    bool canChange(int note) const;

    // "09", then the codes of the ticked notes, lowest first, "FF" for each one missing.
    QString messageText() const;
    // Logs the two bytes and the message, then writes it and pauses while the pedal stores it.
    // Nothing is sent while another exchange waits for its reply; returns whether it was
    // written.
    bool Save();

private:
    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    ConsoleLog &m_log;
    std::array<bool, kNoteCount> m_ticked {};
};
