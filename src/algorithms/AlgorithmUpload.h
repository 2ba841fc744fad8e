#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

class ConsoleLog;
class MessageExchange;
class ResourceLoader;
class UsbTransport;

// Sends an algorithm image to the pedal in one write and waits for its short text reply: the
// carried image of an effect, or an algorithm file's bytes. The main window asks the player,
// puts the pedal into bypass and shows the reply; this class does the sending and the waiting.
class AlgorithmUpload {
public:
    static const QString kQuestion; // "Upload the selected algorithm?"
    static const QString kUploading; // "Uploading..."
    static const QString kUploadFailed; // "Upload Failed"
    static const QString kFileFilter; // "Dat files (*.dat)"
    static const QString kFileTooLarge; // %1: file, %2: its size
    static const QString kFileUnreadable; // %1: file, %2: the system's reason
    // The largest image: the size of TransmitBuffer.
    static constexpr int kMaxImageBytes = 65536;
    // The pedal's reply, "Upload complete" and CR LF, is 17 bytes; the label shows that many,
    // on one line.
    static constexpr int kReplyBytes = 17;
    // How long the pedal may take to answer once the image is out: twice the five seconds after
    // which the main window marks the upload failed. A pedal silent that long is not going to
    // answer, and the editor must not stay waiting for it.
    static constexpr std::chrono::milliseconds kReplyLimit { 10000 };

    enum class Outcome {
        Replied, // the pedal answered; its text is in reply()
        NoReply, // nothing came within the limit
        QueryFailed, // the queue query failed; the transport has told the player
        NothingSent, // the image could not be had
    };

    AlgorithmUpload(UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log,
        ResourceLoader &resources);

    // Sends the carried image of an effect, logging its size, its first 128 bytes and the bytes
    // converted; shows "Uploading..." once written.
    Outcome uploadCarried(const QString &effectName);
    // Reads an algorithm file; false (with the message in error) when it cannot be read or is
    // larger than an image can be. Nothing is sent.
    static bool readFile(const QString &path, QByteArray &bytes, QString &error);
    // Sends a file's bytes as they are, logging the count written.
    Outcome uploadFile(const QString &path, const QByteArray &bytes);

    // Waits for the reply, reading until it is whole; logEachRead logs every read's count.
    Outcome WaitUploadReply(bool logEachRead);

    // Text with one character per pair of hexadecimal digits.
    static QString HexToRawText(const QString &hex);

    QString reply() const { return m_reply; }
    void setReplyLimit(std::chrono::milliseconds limit) { m_replyLimit = limit; }
    // Where the status label's text goes, on one line.
    std::function<void(const QString &)> onStatus;

private:
    void showStatus(const QString &text);

    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    ConsoleLog &m_log;
    ResourceLoader &m_resources;
    QString m_reply;
    std::chrono::milliseconds m_replyLimit = kReplyLimit;
};
