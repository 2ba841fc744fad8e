/*
 * Builds the 7-byte write message and sends it by one of two paths. Switches and DSP writes are
 * converted into the transport's TransmitBuffer and written at once through writeNow. Dial
 * messages go through queueDial: they are written at once while SendImmediately is set; otherwise
 * only the newest waits in m_pendingDial until the single-shot Timer1 calls Timer1Timer.
 * flushPendingDial runs that tick early.
 */
#include "fx/ParameterWriter.h"
#include "platform/HexText.h"

#include "log/ConsoleLog.h"
#include "fx/DialMapping.h"
#include "fx/assignable_parameter.h"
#include "fx/standard_parameter.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"

const char *const ParameterWriter::kWriteCommandPrefix = "01";
const char *const ParameterWriter::kLogSend = "Send ";
const char *const ParameterWriter::kLogStandardPar = " string (standard par): ";
const char *const ParameterWriter::kLogAssignablePar = " string (assignable par): ";
const char *const ParameterWriter::kLogWriteToDsp = "write to DSP msg: ";

ParameterWriter::ParameterWriter(UsbTransport &transport, ConsoleLog &log, QObject *parent)
    : QObject(parent), m_transport(transport), m_log(log)
{
    Timer1.setSingleShot(true);
    Timer1.setInterval(kThrottleMs);
    // Each timeout lands in Timer1Timer, which writes whatever message is waiting.
    connect(&Timer1, &QTimer::timeout, this, &ParameterWriter::Timer1Timer);
}


QString ParameterWriter::writeMessageText(quint16 address, quint32 word)
{
    // For address 0x0012 and word 0x400000 this gives "01" + "0012" + "00400000": 14 characters,
    // which are the 7 bytes of kMessageBytes.
    return QString::fromLatin1(kWriteCommandPrefix) + hexText(address, 4) + hexText(word, 8);
}

ParameterWriter::DialResult ParameterWriter::SendStandardDial(
    int angle, const standard_parameter &parameter)
{
    return sendDial(angle, parameter.address, parameter.parameter_name);
}

ParameterWriter::DialResult ParameterWriter::SendAssignableDial(
    int angle, const assignable_parameter &parameter)
{
    return sendDial(angle, parameter.address, parameter.parameter_name);
}

void ParameterWriter::SendStandardSwitch(quint32 word, const standard_parameter &parameter)
{
    const QString text = writeMessageText(parameter.address, word);
    logSend(parameter.parameter_name, kLogStandardPar, text);
    writeNow(text);
}

void ParameterWriter::SendAssignableSwitch(quint32 word, const assignable_parameter &parameter)
{
    const QString text = writeMessageText(parameter.address, word);
    logSend(parameter.parameter_name, kLogAssignablePar, text);
    writeNow(text);
}

void ParameterWriter::WriteToDSP(const QString &prefix, quint16 address, quint32 word)
{
    const QString text = prefix + hexText(address, 4) + hexText(word, 8);
    m_log.ConsolePrint(QString::fromLatin1(kLogWriteToDsp) + text);
    writeNow(text);
}

ParameterWriter::DialResult ParameterWriter::sendDial(
    int angle, quint16 address, const QString &name)
{
    DialResult result;
    // The word is taken from the snapped angle, not the requested one, so the word sent matches
    // the angle the dial shows.
    result.angle = DialMapping::SnapDialAngle(angle);
    result.word = DialMapping::DialAngleToWord(result.angle);

    const QString text = writeMessageText(address, result.word);
    // Dials of both classes log as standard parameters.
    logSend(name, kLogStandardPar, text);
    queueDial(text);
    return result;
}

void ParameterWriter::SendDialWord(quint32 word, quint16 address, const QString &name)
{
    const QString text = writeMessageText(address, word);
    logSend(name, kLogStandardPar, text);
    queueDial(text);
}

void ParameterWriter::queueDial(const QString &text)
{
    // The buffer is sized to kMessageBytes before hexToBytes fills it from the text.
    QByteArray bytes(kMessageBytes, '\0');
    MessageExchange::hexToBytes(text, bytes);
    if (SendImmediately) {
        // A waiting message for the same parameter is older than this one and must not
        // follow it; one for another parameter still goes out on the tick.
        if (hasPendingDial() && m_pendingDial.mid(1, 2) == bytes.mid(1, 2)) {
            m_pendingDial.clear();
            Timer1.stop();
        }
        // Written from the local bytes rather than TransmitBuffer, so any waiting message for
        // another parameter stays intact.
        m_transport.WriteBytes(bytes);
        return;
    }
    // A waiting message of any parameter is replaced by the newest one.
    m_pendingDial = bytes;
    // Because the timer is not restarted, a dial turned without pause still sends about every 100
    // ms instead of waiting until it stops.
    if (!Timer1.isActive())
        Timer1.start();
}

void ParameterWriter::flushPendingDial()
{
    if (hasPendingDial())
        Timer1Timer();
}

void ParameterWriter::Timer1Timer()
{
    // flushPendingDial calls this while the timer is still running; stopping it prevents a second
    // tick, and the empty check makes a late tick harmless.
    Timer1.stop();
    if (m_pendingDial.isEmpty())
        return;
    // The message is copied and cleared before writing, so it cannot be sent twice.
    const QByteArray bytes = m_pendingDial;
    m_pendingDial.clear();
    m_transport.WriteBytes(bytes);
}

void ParameterWriter::logSend(const QString &name, const char *kind, const QString &text)
{
    m_log.ConsolePrint(QString::fromLatin1(kLogSend) + name + QString::fromLatin1(kind) + text);
}

void ParameterWriter::writeNow(const QString &text)
{
    // A count of zero writes nothing.
    const int count = MessageExchange::hexToBytes(text, m_transport.TransmitBuffer);
    if (count > 0)
        m_transport.WriteFTDevice(quint32(count));
}
