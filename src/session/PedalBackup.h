#pragma once

#include "session/Sound.h"
#include "session/StatusBlock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class ConsoleLog;
class DeviceLink;
class Dialogs;
class LinkSession;
class MessageExchange;
class ParameterTable;
class ParameterWriter;
class StatusRequest;
class UsbTransport;

// What the pedal holds, kept in a folder of its own, and put back. A backup is the pedal's
// sound (a preset file), its stored settings (a small commented text file) and its EEPROM's
// 16,384 bytes, in "Backup/<date> <time> firmware <N>"; the folder gets its name only once every
// file is written and read back whole. A restore sends the settings and the sound as the
// editor's menus and preset loading do, stores them, and reads the status back to see that the
// pedal took every value.
class PedalBackup {
public:
    static const QString kFolderName; // "Backup"
    static const QString kSoundFile; // "sound.txt", a preset file
    static const QString kSettingsFile; // "settings.txt"
    static const QString kEepromFile; // "eeprom.bin"
    // Settings files are a few hundred bytes; anything far larger is no settings file.
    static constexpr qint64 kMaxSettingsBytes = 8192;

    // Texts shown and given as reasons.
    static const QString kBackupProgress;
    static const QString kRestoreProgress;
    static const QString kAskRestore; // %1: the folder
    static const QString kNoStatus;
    static const QString kNotSaved; // %1: the folder, %2: the reason
    static const QString kNotWhole; // %1: the folder, %2: what is wrong
    static const QString kNotSent; // %1: what could not be sent
    static const QString kNotTaken; // %1: the values the pedal did not take

    // The stored settings a backup keeps, as the status block reports them.
    struct Settings {
        quint8 footswitchMode = 0;
        quint8 tuning = 0;
        qint8 semitones = 0;
        quint8 midiChannel = 0; // 0 or 0xFF: omni
        quint8 storeBypass = 0;
        quint8 instrumentRange = 0;
        std::array<bool, StatusBlock::kAssignSlots> assigned {};
        // Parameter addresses for Control I to IV, the remote's word for the last slot.
        std::array<quint16, StatusBlock::kAssignSlots> assignedAddresses {};
        bool operator==(const Settings &) const = default;
    };
    static Settings settingsOf(const StatusBlock &block);

    // The settings file: a comment header that explains each setting, then one
    // "name = value" line per setting. Values the pedal reported outside what the editor can
    // set are written as the numbers that came, so the file says what the pedal held.
    static QByteArray settingsText(const Settings &settings, const StatusBlock &block);
    // Reads a settings file; nothing, with the reason, for a missing, unknown, repeated or
    // malformed line, or a value the editor's menus cannot send.
    static std::optional<Settings> parseSettings(const QByteArray &text, QString *why);

    // A whole backup folder's content.
    struct Contents {
        Sound sound;
        Settings settings;
        QByteArray eeprom; // the EEPROM's bytes, without the dump's marker
    };
    // Reads a backup folder: every file present, of its size, and every value one the editor
    // can send. Nothing, with the reason, otherwise.
    static std::optional<Contents> readFolder(const QString &folder, QString *why);

    // The editor's objects a backup and a restore work through.
    struct Objects {
        UsbTransport &transport;
        MessageExchange &exchange;
        DeviceLink &link;
        LinkSession &session;
        StatusRequest &statusRequest;
        // The parameter records; their addresses are those of the pedal's algorithm once
        // prepare has accepted a status.
        ParameterTable &parameters;
        ParameterWriter &writer;
        ConsoleLog &log;
        Dialogs &dialogs;
        // Makes the parameter addresses the pedal's (as opening the effect window does) after
        // checking that the editor may write to this pedal; false with the reason.
        std::function<bool(const StatusBlock &, QString *)> prepare;
        int latestFirmware = 0;
    };

    enum class Outcome {
        Done,
        Cancelled, // the player answered No; nothing was sent
        NoStatus, // the pedal's status could not be read
        NoDump, // the EEPROM dump did not come whole
        NotSaved, // a file could not be written or read back; no backup folder is left
        NotWhole, // the folder is no whole backup, or holds a value that cannot be sent
        Refused, // the pedal may not be written to (prepare said why); nothing was sent
        NotSent, // a command could not be written
        NotTaken, // the pedal reports other values than the backup's after the restore
    };
    struct Result {
        Outcome outcome = Outcome::Done;
        QString reason; // empty when Done
        QString folder; // the backup folder written or read
        QStringList differences; // NotTaken: "name: pedal X, backup Y", one per value
        bool ok() const { return outcome == Outcome::Done; }
    };

    explicit PedalBackup(Objects objects);

    // Reads the status and the EEPROM and writes a new backup folder in parent/Backup. The
    // periodic read is off when it returns, as after any status request.
    Result backup(const QString &parent);
    // Whether restore asks the player first (kAskRestore), or the caller has asked already.
    enum class Confirm { Ask, Asked };
    // Sends a backup folder's settings and sound to the pedal, stores them and checks the
    // status that follows. A folder that is not whole is refused before anything is sent.
    Result restore(const QString &folder, Confirm confirm = Confirm::Ask);

    // The backup folder's name for a time and firmware: "2024-05-01 14-03-09 firmware 12".
    static QString folderName(const QDateTime &time, int firmware);
    // The clock that names backup folders; tests set their own.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

private:
    std::optional<StatusBlock> readStatus();
    // Writes contents into a hidden folder beside the final name, checks it and renames it;
    // the final path, or nothing with the reason (and no folder left).
    std::optional<QString> writeFolder(const QString &parent, const QString &name,
        const Contents &contents, const StatusBlock &block, QString *why);
    // Every difference between what the pedal reports and the backup, in words.
    QStringList differences(const Contents &wanted, const StatusBlock &after) const;

    Objects m_objects;
};
