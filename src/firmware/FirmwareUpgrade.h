#pragma once

#include "firmware/BootloaderClient.h"

#include <QObject>
#include <QString>

#include <functional>

class ConsoleLog;
class Dialogs;
class MessageExchange;
class UsbTransport;

// The whole firmware upgrade with the pedal in its bootloader: the carried image, erase, the
// chunks, the version record, the read-back, the player's completion message and Go, then the
// line back at the pedal's own settings. The window only starts it and shows its progress.
class FirmwareUpgrade : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Completed, // every step acknowledged; the pedal runs the new firmware
        Failed, // a step failed; the player was told and can run it again at once
        Stopped, // the player stopped it between steps
        Lost, // the line was lost or closed; the link reports it
        NotStarted, // another exchange was running, or the image is missing
    };

    FirmwareUpgrade(UsbTransport &transport, MessageExchange &exchange, ConsoleLog &log,
        Dialogs &dialogs, QObject *parent = nullptr);

    // Runs the upgrade to the named carried image; readBack compares every chunk and the record
    // before Go. Holds the exchange busy throughout.
    Outcome run(const QString &imageName, int version, bool readBack);
    // The same with an image from a file; name is what the messages call it.
    Outcome runImage(const QByteArray &image, const QString &name, int version, bool readBack);
    bool isRunning() const { return m_running; }
    // Ends the upgrade at the next chunk.
    void requestStop() { m_client.requestStop(); }

    BootloaderClient &client() { return m_client; }
    // The message shown for a failed step (also for tests).
    static QString failureMessage(
        const BootloaderClient::Result &result, int attempts, int chunkCount);

signals:
    void progressMaximum(int maximum);
    void progress(int position);
    void runningChanged(bool running);

private:
    // The upgrade; load fills the client's image and says whether there was one.
    Outcome flash(const std::function<bool(FirmwareImage &)> &load, const QString &name,
        int version, bool readBack);
    Outcome fail(const BootloaderClient::Result &result);

    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
    BootloaderClient m_client;
    bool m_running = false;
};
