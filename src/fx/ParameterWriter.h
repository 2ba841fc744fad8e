#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class ConsoleLog;
class UsbTransport;
class assignable_parameter;
class standard_parameter;

// Builds and sends the 7-byte parameter write (0x01, address, word, big-endian) and paces dial
// messages: while a dial turns it would send on every degree, so a dial message waits up to
// 100 ms and only the newest one goes out.
//
// The waiting message is kept here, not in the transport's TransmitBuffer, because every other
// command is built in that buffer: a switch or any other command sent during the wait goes out
// at once and the waiting dial message stays intact.
class ParameterWriter : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageBytes = 7;
    static constexpr int kThrottleMs = 100;
    static const char *const kWriteCommandPrefix;

    // Log texts.
    static const char *const kLogSend;
    static const char *const kLogStandardPar;
    static const char *const kLogAssignablePar;
    static const char *const kLogWriteToDsp;

    // What a dial change produced: the angle the dial must show (out of the dead zone) and the
    // word sent, which the caller stores into the record's value.
    struct DialResult {
        int angle = 0;
        quint32 word = 0;
    };

    ParameterWriter(UsbTransport &transport, ConsoleLog &log, QObject *parent = nullptr);

    // "01" + address in 4 hex digits + word in 8, upper case.
    static QString writeMessageText(quint16 address, quint32 word);

    // A dial turned to angle: snaps it, converts it, logs the message and sends it at once when
    // SendImmediately is set, else through the throttle.
    DialResult SendStandardDial(int angle, const standard_parameter &parameter);
    DialResult SendAssignableDial(int angle, const assignable_parameter &parameter);

    // Switch words go out at once; the record's value is left to the caller.
    void SendStandardSwitch(quint32 word, const standard_parameter &parameter);
    void SendAssignableSwitch(quint32 word, const assignable_parameter &parameter);

    // prefix + address + word, written at once.
    void WriteToDSP(const QString &prefix, quint16 address, quint32 word);

    // Whether a dial message is waiting for the throttle's tick, and its bytes.
    bool hasPendingDial() const { return !m_pendingDial.isEmpty(); }
    QByteArray pendingDial() const { return m_pendingDial; }

    // Set only while controls are set from stored values that must reach the pedal at once.
    bool SendImmediately = false;
    // The throttle: single-shot, 100 ms, started by the first waiting dial message and not
    // restarted by later ones.
    QTimer Timer1;

    // Writes a waiting dial message now (before the line is closed).
    void flushPendingDial();

    // A dial set from a word the pedal holds (or a preset gives): sends exactly that word,
    // at once when SendImmediately is set, else through the throttle. The dial's angle is
    // only the nearest the dial can show; a word recomputed from it could differ.
    void SendDialWord(quint32 word, quint16 address, const QString &name);

public slots:
    // The throttle's tick: writes the waiting dial message.
    void Timer1Timer();

private:
    DialResult sendDial(int angle, quint16 address, const QString &name);
    void queueDial(const QString &text);
    void logSend(const QString &name, const char *kind, const QString &text);
    // Converts text into TransmitBuffer and writes the bytes converted.
    void writeNow(const QString &text);

    UsbTransport &m_transport;
    ConsoleLog &m_log;
    QByteArray m_pendingDial;
};
