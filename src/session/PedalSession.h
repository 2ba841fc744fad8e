#pragma once

#include "algorithms/AlgorithmUpload.h"
#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "diagnostics/EepromTools.h"
#include "firmware/FirmwareUpgrade.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/UsbTransport.h"
#include "session/LinkSession.h"
#include "session/PedalBackup.h"
#include "session/Sound.h"
#include "session/StatusBlock.h"
#include "settings/SettingsCommands.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class ConsoleLog;
class Dialogs;
class FtdiBridge;

// Checks that a pedal reporting this block runs the newest firmware (latestFirmware) and the
// newest carried algorithm, then loads the algorithm image of the effect the block names into
// lines and takes the parameter addresses from it, as the editor does before it opens its
// effect window. False with the reason in why.
bool prepareParameterAddresses(const StatusBlock &block, int latestFirmware, ResourceLines &lines,
    ResourceLoader &resources, ParameterTable &parameters, ConsoleLog &log, QString *why);

// A window-free session with the pedal: the same transport, line settings, status request,
// commands and upgrade the editor uses, without the windows. Questions go to Dialogs as in the
// editor, and so do the messages the editor's own objects show; a failure's reason is given in
// why, which stays empty when a message has already said it. Long operations show their
// progress through Dialogs::progress.
class PedalSession {
public:
    PedalSession(FtdiBridge &bridge, Dialogs &dialogs, ConsoleLog &log);
    ~PedalSession();

    struct BridgeInfo {
        QString description;
        QString serial;
    };
    // The bridges the backend lists, in its order.
    QList<BridgeInfo> bridges();

    // Opens the bridge with this serial number, or without one the last bridge listed (as the
    // editor picks at start-up), at the pedal's line settings. False with the reason in why.
    bool link(const QString &serial, QString *why);
    bool isLinked() const { return m_session.isLinked(); }
    void unlink();

    // Asks for the status block and reads it; nothing, with the reason, when no whole block came.
    std::optional<StatusBlock> readStatus(QString *why);

    // Takes the parameter addresses from the algorithm image of the effect the block names,
    // after checking that the pedal runs the newest firmware and algorithm, as the editor does
    // before it opens its effect window. False with the reason in why.
    bool prepareParameters(const StatusBlock &block, QString *why);
    const ParameterTable &parameters() const { return m_parameters; }

    // Sends one parameter write (01 address word) at once; false when the bridge failed.
    bool write(const Sound::Write &write);

    // The newest firmware and algorithm the editor carries.
    static int latestFirmwareVersion();
    std::optional<int> latestAlgorithmVersion();

    // What the main window refuses once the status is read: with firmware older than the
    // newest carried, nothing but the firmware upgrade. False with the window's message in why.
    bool checkFirmware(const StatusBlock &block, QString *why);

    // Save Parameters: the nine stored words the block reports (Input Level to Noise Gate
    // Threshold), which the effect window holds after the same status. Call
    // prepareParameters first, as the window is open only then.
    bool storeParameters(const StatusBlock &block, QString *why);
    // Upload Tuning Data: bypass on, then the 641-byte table.
    bool uploadTuningData(QString *why);
    // Read E2P at the console's first address: the whole dump, its marker first.
    std::optional<QByteArray> readEeprom(QString *why);

    // A backup of what the pedal holds in a new folder in parent/Backup, and a restore from such
    // a folder (which needs a pedal the parameters can be written to, as prepareParameters).
    PedalBackup::Result backup(const QString &parent);
    PedalBackup::Result restore(const QString &folder);
    // The objects a PedalBackup of this session works through.
    PedalBackup::Objects backupObjects();

    // The effects of the carried list, as the main window lists them.
    static QStringList carriedEffects(Dialogs &dialogs);
    // Upload Selected for a carried effect, then the status again; Load Effect From File for an
    // image read with AlgorithmUpload::readFile. The pedal's reply, or nothing with the reason.
    std::optional<QString> uploadCarriedAlgorithm(const QString &effectName, QString *why);
    std::optional<QString> uploadAlgorithmFile(
        const QString &path, const QByteArray &image, QString *why);

    // The first firmware that starts its bootloader on command; older ones need SHIFT held
    // while the pedal is plugged in.
    static constexpr int kFirstCommandedBootloader = 9;
    // Upgrade Mode: with a status, the bypass, the question, the upgrade command and the
    // bootloader's synchronisation; without one (the status could not be read) only the
    // synchronisation, which finds a pedal left waiting in its bootloader.
    bool enterBootloader(const std::optional<StatusBlock> &block, QString *why);
    // Upgrade Firmware, with the pedal in its bootloader: the carried image of this version when
    // image is empty, otherwise image under the name given. The line is back at the pedal's own
    // settings when it completed.
    bool upgradeFirmware(
        const QByteArray &image, const QString &name, int version, bool readBack, QString *why);
    // How long the last upgrade took in the bootloader, from the erase to Go.
    double lastUpgradeSeconds() const { return m_upgradeSeconds; }

private:
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
    UsbTransport m_transport;
    MessageExchange m_exchange;
    DeviceLink m_link;
    StatusRequest m_statusRequest;
    LinkSession m_session;
    ResourceLines m_lines;
    ResourceLoader m_resources;
    ParameterTable m_parameters;
    ParameterWriter m_writer;
    SettingsCommands m_settings;
    EepromTools m_eeprom;
    AlgorithmUpload m_upload;
    FirmwareUpgrade m_firmware;
    double m_upgradeSeconds = 0;
};
