/*
 * Keeps which of the eight note boxes are ticked, with at most two at a time, and turns them into
 * the pedal's three-byte note filter message. setTicked asks canChange, which counts the ticked
 * notes with tickedCount. messageText reads the ticks in kNotes order, so the lower note always
 * comes first. Save refuses while the exchange waits for a reply; otherwise it logs the message,
 * purges the transport's transmit side, writes the bytes and blocks for kStorePause.
 */
#include "fx/NoteCutFilter.h"
#include "platform/HexText.h"

#include "log/ConsoleLog.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Wait.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The pedal stores the filter meanwhile, as it does every stored setting.
constexpr auto kStorePause = 100ms;


} // namespace

const std::array<NoteCutFilter::Note, NoteCutFilter::kNoteCount> NoteCutFilter::kNotes { {
    { "A2", "chkA2", 0x00 },
    { "A#2", "chkAdiesis2", 0x01 },
    { "B2", "chkB2", 0x02 },
    { "C3", "chkC3", 0x03 },
    { "C#3", "chkCdiesis3", 0x04 },
    { "D3", "chkD3", 0x05 },
    { "D#3", "chkDdiesis3", 0x06 },
    { "E3", "chkE3", 0x07 },
} };

const QString NoteCutFilter::kLogByte1 = QStringLiteral("byte 1: ");
const QString NoteCutFilter::kLogByte2 = QStringLiteral("byte 2: ");
const QString NoteCutFilter::kLogMessage = QStringLiteral("Set note filters: ");

NoteCutFilter::NoteCutFilter(UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log)
    : m_transport(transport), m_exchange(exchange), m_log(log)
{
}

int NoteCutFilter::tickedCount() const
{
    // Counts the true entries in m_ticked; through setTicked this stays between 0 and kMaxTicked.
    return int(std::count(m_ticked.begin(), m_ticked.end(), true));
}

bool NoteCutFilter::canChange(int note) const
{
    // at() throws std::out_of_range for a note outside 0 to 7. With notes 1 and 4 ticked,
    // canChange(4) is true and canChange(2) is false.
    return m_ticked.at(note) || tickedCount() < kMaxTicked;
}

bool NoteCutFilter::setTicked(int note, bool ticked)
{
    // Only ticking is checked, so clearing a note always succeeds.
    if (ticked && !canChange(note))
        return false;
    m_ticked.at(note) = ticked;
    return true;
}

QString NoteCutFilter::messageText() const
{
    // Both slots start as kNone, so a slot no ticked note fills is sent as FF.
    std::array<quint8, kMaxTicked> codes { kNone, kNone };
    int found = 0;
    for (const Note &note : kNotes) {
        // m_ticked is indexed by the note's code, which works because each code equals its index
        // in kNotes. With notes 5 and 1 ticked, the loop meets 1 first, giving codes {1, 5} and
        // the text "090105".
        if (m_ticked.at(note.code) && found < kMaxTicked)
            codes.at(found++) = note.code;
    }
    return QStringLiteral("09") + hexText(codes[0], 2) + hexText(codes[1], 2);
}

bool NoteCutFilter::Save()
{
    // The pedal's answer to another request is still coming; this write would land in it.
    if (m_exchange.isBusy())
        return false;
    const QString text = messageText();
    // Characters 2 to 3 hold the first note byte and characters 4 to 5 the second, after the two
    // characters of "09".
    m_log.ConsolePrint(kLogByte1 + text.mid(2, 2));
    m_log.ConsolePrint(kLogByte2 + text.mid(4, 2));
    m_log.ConsolePrint(kLogMessage + text);
    // Logs the message length in bytes: 6 hex characters give 3.
    m_log.ConsolePrint(QString::number(text.size() / 2));
    m_transport.PurgeFTDeviceTX();
    // fromHex turns the six hex characters into the three bytes sent.
    m_transport.WriteBytes(QByteArray::fromHex(text.toLatin1()));
    Wait::pause(kStorePause);
    return true;
}
