#pragma once

#include "link/DeviceLink.h"
#include "link/StatusRequest.h"

#include <QObject>
#include <QString>

class Dialogs;
class MessageExchange;
class UsbTransport;

// The link with the pedal as one piece of state: linked or not, firmware upgrade mode and its
// legacy path, the periodic read, the line settings and whether failed bridge calls are shown.
// Every change of these goes through here; windows and tools read them through the accessors
// and hear of changes through the signals.
class LinkSession : public QObject {
    Q_OBJECT
public:
    LinkSession(UsbTransport &transport, MessageExchange &exchange, DeviceLink &link,
        StatusRequest &statusRequest, Dialogs &dialogs, QObject *parent = nullptr);
    ~LinkSession() override;

    // Turns the reporting of failed bridge calls off for its lifetime and puts back what it
    // found.
    class QuietErrors {
    public:
        explicit QuietErrors(LinkSession &session);
        ~QuietErrors();
        QuietErrors(const QuietErrors &) = delete;
        QuietErrors &operator=(const QuietErrors &) = delete;

    private:
        LinkSession &m_session;
        bool m_reporting;
    };

    bool isLinked() const;
    bool upgradeMode() const;
    bool legacyUpgradeMode() const;
    bool reportsErrors() const;
    // Whether the pedal is known to wait in its bootloader.
    bool pedalInBootloader() const { return m_link.pedalInBootloader(); }
    bool isBusy() const;
    bool lineLost() const;

    void setUpgradeMode(bool on);
    void setLegacyUpgradeMode(bool on);
    void setReportErrors(bool on);

    // The periodic read.
    bool isPolling() const;
    void startPolling();
    void stopPolling();
    // Turns the periodic read on again when a pedal is linked.
    void resumePolling();

    // Loads the pedal's own line settings; restoreNormalLine also applies them to a linked line.
    void loadNormalLine();
    void restoreNormalLine();

    // The silent enumeration at start-up; the last bridge found is the one Link opens.
    DeviceLink::Detection detect();
    // Scan's enumeration: the count, then each bridge's description (selecting it for Link).
    quint32 scanCount();
    QString scanBridge(quint32 index);

    struct LinkResult {
        bool started = false; // false: an exchange was waiting, or the pedal linked before
                              // could not be let go
        bool opened = false;
        bool bootloaderAnswered = false; // only in firmware upgrade mode
        // Whether the pedal can now be asked for its status: opened, not on the legacy path
        // and not waiting in its bootloader.
        bool wantsStatus = false;
    };
    // Opens the selected bridge (letting go of one linked before), looks for the bootloader in
    // firmware upgrade mode and says how it went; the player is told of a failure.
    LinkResult link();
    // Opens the selected bridge for a program without windows: no periodic read, no message.
    // False with the reason in why.
    bool open(QString *why);
    // Lets go of the link; lineGone when the pedal vanished (the close may fail then). False
    // when the close failed and the link holds.
    bool unlink(bool lineGone = false);

    // The status request: the block when a whole one came.
    StatusRequest::Result requestStatus(int latestFirmware);

    // How switching firmware upgrade mode on went.
    enum class UpgradeEntry {
        Refused, // an exchange was waiting; the mode is as it was
        Legacy, // an old firmware, or none read: the legacy path (Link finds the bootloader)
        AwaitLink, // no pedal linked; Link looks for the bootloader while the mode is on
        Declined, // the player said No, or the pedal went away during the question
        Dropped, // the mode was turned off, the pedal unlinked or pulled meanwhile; nothing said
        Connected, // the bootloader answered (the player was told)
        NotConnected, // it did not (the player was told); the line is back at normal settings
    };
    // Whether a pedal reporting this firmware is brought into its bootloader by the upgrade-mode
    // command (firmware 9 or newer), rather than by the legacy path.
    static bool upgradesByCommand(const QString &firmwareText);
    // Switches the mode on and brings the pedal into its bootloader: the upgrade-mode command
    // after the player's confirmation for a pedal of firmware 9 or newer, or only the
    // synchronisation byte for a pedal already waiting there. firmwareText is the pedal's
    // reported firmware version.
    UpgradeEntry enterUpgradeMode(const QString &firmwareText);
    // Switches the mode off; nothing is sent.
    void leaveUpgradeMode();
    // A completed upgrade started the new firmware: the mode's legacy path ends.
    void upgradeCompleted();

signals:
    void linked();
    // After an Unlink, or a lost line let go of.
    void unlinked();
    // Just before the line is let go of: what is still to go out goes now.
    void aboutToUnlink();

private:
    void onLineLost();
    UpgradeEntry connectToBootloader();

    UsbTransport &m_transport;
    MessageExchange &m_exchange;
    DeviceLink &m_link;
    StatusRequest &m_statusRequest;
    Dialogs &m_dialogs;
};
