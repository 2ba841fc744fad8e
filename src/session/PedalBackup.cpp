/*
 * Saves the pedal's state as a backup folder and sends such a folder back to the pedal. backup
 * reads the status block and an EEPROM dump, then writeFolder puts a preset-format sound.txt, a
 * commented settings.txt and eeprom.bin into a hidden partial folder, reads them back and only
 * then renames it. restore runs readFolder, which checks all three files before anything is sent,
 * then maps the control assignments onto the pedal's algorithm. It sends the sound, the settings
 * and the assignments through the editor's own commands and compares a fresh status block with the
 * backup. Every device object comes from m_objects.
 */
#include "session/PedalBackup.h"

#include "diagnostics/EepromTools.h"
#include "fx/ControlAssignments.h"
#include "fx/FxMessages.h"
#include "fx/ParameterTable.h"
#include "fx/SoundEditor.h"
#include "fx/WordRules.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/UsbTransport.h"
#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"
#include "platform/HexText.h"
#include "platform/SafeSave.h"
#include "presets/PresetFile.h"
#include "session/LinkSession.h"
#include "settings/SettingsCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

// Each backup is a subfolder of Backup under the parent given to backup, holding exactly the three
// files below.
const QString PedalBackup::kFolderName = QStringLiteral("Backup");
const QString PedalBackup::kSoundFile = QStringLiteral("sound.txt");
const QString PedalBackup::kSettingsFile = QStringLiteral("settings.txt");
const QString PedalBackup::kEepromFile = QStringLiteral("eeprom.bin");

const QString PedalBackup::kBackupProgress = QStringLiteral("Backing up the pedal");
const QString PedalBackup::kRestoreProgress = QStringLiteral("Restoring the pedal");
const QString PedalBackup::kAskRestore
    = QStringLiteral("Restore the pedal's settings and sound from the backup %1?");
const QString PedalBackup::kNoStatus = QStringLiteral("The pedal's status could not be read.");
const QString PedalBackup::kNotSaved
    = QStringLiteral("The backup could not be saved in %1: %2. No backup was made.");
// %1 is the folder, %2 the first problem found. readFolder removes the problem's final full stop
// so the sentence does not end twice.
const QString PedalBackup::kNotWhole
    = QStringLiteral("%1 is no whole backup: %2. Nothing was sent to the pedal.");
const QString PedalBackup::kNotSent
    = QStringLiteral("%1 could not be sent to the pedal; the restore stopped there.");
// %1 is the list of differences joined with semicolons.
const QString PedalBackup::kNotTaken
    = QStringLiteral("The pedal did not take every value of the backup: %1.");

namespace {

using PT = ParameterTable;

// Names of the settings file's lines, in the order they are written.
const char kFootswitch[] = "footswitch_mode";
const char kTuning[] = "tuning";
const char kSemitones[] = "semitones";
const char kMidi[] = "midi_channel";
const char kStoreBypass[] = "store_bypass";
const char kInstrument[] = "instrument_range";
// Indexed by slot, like assigned and assignedAddresses; the captions below must keep the same
// order.
const char *const kSlotNames[StatusBlock::kAssignSlots]
    = { "control_1", "control_2", "control_3", "control_4", "remote_footswitch" };
// The same, as the editor's lists caption them, for the differences a restore reports.
const char *const kSlotCaptions[StatusBlock::kAssignSlots]
    = { "Control I", "Control II", "Control III", "Control IV", "Remote Footswitch" };

// %1, %2 and %3 are the firmware, algorithm and effect texts of the status block the backup was
// made from. Every line starts with #, so parseSettings skips the whole header. A line added here
// without # would make parseSettings refuse every new backup.
const char kHeader[]
    = R"(# Stored settings of a Brumo MK3 pedal (firmware %1, algorithm %2, effect %3).
# One "name = value" line per setting; lines starting with # are comments. A restore sends
# each setting as the editor's menus do.
#
# footswitch_mode    what the footswitch does: 0 short press bypass, long press change
#                    preset; 1 both bypass; 2 both change preset; 3 short press change
#                    preset, long press bypass
# tuning             0 No Tuning Selected, 1 Standard (EADGBE), 2 Drop D (DADGBE), 3 DADGAD,
#                    4 open D (DADF#AD), 5 Blues G (DGDGBD), 6 Open A (EAC#EAE),
#                    7 Open C (CGCGCE), 8 Bass Guitar
# semitones          the tuning's semitone variation, -5 to 3
# midi_channel       omni, or a channel 1 to 16
# store_bypass       yes: the pedal keeps its bypass over a power cycle; no: it does not
# instrument_range   standard (guitar and instruments of similar range) or low (bass
#                    guitar, baritone, tuned-down guitar)
# control_1 .. control_4
#                    not assigned, or the address (4 hex digits) in the pedal's algorithm
#                    of the parameter the control input drives
# remote_footswitch  not assigned, bypass or preset
#
# A value the pedal reported outside these is written as the number that came; such a file
# is kept as a record but cannot be restored.
)";

// A null why means the caller wants no reason; every failure below reports through here.
void tell(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// The reverse of the slot parsing in parseSettings. An unassigned slot prints no address, so its
// stored address never matters. The remote footswitch prints its two known words by name. Any
// other word, the remote footswitch's included, prints as four hex digits, which parseSettings
// accepts only for control slots, so such a file records the value but cannot be restored.
QString slotValue(int slot, bool assigned, quint16 word)
{
    if (!assigned)
        return QStringLiteral("not assigned");
    if (slot == ControlAssignments::RemoteFootswitch) {
        if (word == ControlAssignments::kRemoteWords[1])
            return QStringLiteral("bypass");
        if (word == ControlAssignments::kRemoteWords[2])
            return QStringLiteral("preset");
    }
    return hexText(word, 4);
}

// A whole decimal number within [low, high], nothing otherwise.
std::optional<int> number(const QString &text, int low, int high)
{
    // Decimal only: "0x3" or "3.0" fails, as does a value outside the range, such as "-6" for
    // semitones (-5 to 3).
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// The MIDI item's caption the editor's menu would be clicked on for a channel.
QString midiCaption(quint8 channel)
{
    // 0 and 0xFF both mean omni. parseSettings stores omni as 0, so a pedal reporting 0xFF
    // compares equal to its backup in differences.
    return channel == 0 || channel == 0xFF ? QStringLiteral("OMNI") : QString::number(channel);
}

// Reads a file of at most limit bytes; nothing, with the reason, when it cannot.
std::optional<QByteArray> readFile(const QString &path, qint64 limit, QString *why)
{
    QFile file(path);
    // The isFile check comes before open, so a missing file, or a folder of that name, is reported
    // as missing rather than as an open error.
    if (!QFileInfo(path).isFile()) {
        tell(why, QStringLiteral("%1 is missing").arg(QFileInfo(path).fileName()));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        tell(why,
            QStringLiteral("%1 cannot be read (%2)")
                .arg(QFileInfo(path).fileName(), file.errorString()));
        return std::nullopt;
    }
    // One byte past the limit is read so that callers can tell an oversized file by its size;
    // readFile itself never refuses on size.
    const QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        tell(why,
            QStringLiteral("%1 cannot be read (%2)")
                .arg(QFileInfo(path).fileName(), file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

// The status word of slot's candidate at address, as the editor's lists pick it (of records
// sharing an address the last in list order); -1 when no candidate has it.
int candidateAt(const ParameterTable &parameters, int slot, quint16 address)
{
    int found = -1;
    for (int statusWord : ControlAssignments::candidates(slot))
        if (parameters.address(statusWord) == address)
            found = statusWord;
    return found;
}

// Dialogs that take the player's one Yes to the restore as the answer to the questions the
// menus' commands ask on the way; everything else goes to the editor's dialogs.
class AgreedDialogs : public Dialogs {
public:
    explicit AgreedDialogs(Dialogs &dialogs) : m_dialogs(dialogs) { }
    void message(const QString &text) override { m_dialogs.message(text); }
    // No question is shown: each confirm a command makes during a restore is answered Yes, while
    // messages, file pickers and progress still reach the real dialogs.
    Answer confirm(const QString &) override { return Answer::Yes; }
    QString openFileName(const QString &t, const QString &f, const QString &d) override
    {
        return m_dialogs.openFileName(t, f, d);
    }
    QString saveFileName(
        const QString &t, const QString &f, const QString &s, const QString &d) override
    {
        return m_dialogs.saveFileName(t, f, s, d);
    }
    std::unique_ptr<Progress> progress(const QString &text) override
    {
        return m_dialogs.progress(text);
    }

private:
    Dialogs &m_dialogs;
};

// Builds every Result that backup and restore return; folder and differences stay empty unless
// given.
PedalBackup::Result made(PedalBackup::Outcome outcome, const QString &reason,
    const QString &folder = {}, const QStringList &differences = {})
{
    PedalBackup::Result result;
    result.outcome = outcome;
    result.reason = reason;
    result.folder = folder;
    result.differences = differences;
    return result;
}

} // namespace

PedalBackup::PedalBackup(Objects objects) : m_objects(std::move(objects))
{
}

// Both a backup and the check after a restore take their settings through here, so the two sides
// hold the same fields.
PedalBackup::Settings PedalBackup::settingsOf(const StatusBlock &block)
{
    Settings settings;
    settings.footswitchMode = block.footswitchMode;
    settings.tuning = block.tuning;
    settings.semitones = block.semitones;
    settings.midiChannel = block.midiChannel;
    settings.storeBypass = block.storeBypass;
    settings.instrumentRange = block.instrumentRange;
    settings.assigned = block.assigned;
    settings.assignedAddresses = block.assignedAddresses;
    return settings;
}

// Writes the header, then one line per setting in the names' order. Values outside the known forms
// are written as plain numbers: a storeBypass of 2 becomes "store_bypass = 2", which parseSettings
// refuses since it takes only yes or no. A MIDI channel of 0 or 0xFF becomes omni.
QByteArray PedalBackup::settingsText(const Settings &s, const StatusBlock &block)
{
    QString text = QString::fromLatin1(kHeader).arg(
        block.firmwareText(), block.algorithmText(), block.effectText());
    const auto line = [&text](const char *name, const QString &value) {
        text += QStringLiteral("%1 = %2\n").arg(QLatin1String(name), value);
    };
    line(kFootswitch, QString::number(s.footswitchMode));
    line(kTuning, QString::number(s.tuning));
    line(kSemitones, QString::number(s.semitones));
    line(kMidi,
        s.midiChannel == 0 || s.midiChannel == 0xFF ? QStringLiteral("omni")
                                                    : QString::number(s.midiChannel));
    line(kStoreBypass,
        s.storeBypass == 1       ? QStringLiteral("yes")
            : s.storeBypass == 0 ? QStringLiteral("no")
                                 : QString::number(s.storeBypass));
    line(kInstrument,
        s.instrumentRange == SettingsCommands::kInstrumentStandard ? QStringLiteral("standard")
            : s.instrumentRange == SettingsCommands::kInstrumentLow
            ? QStringLiteral("low")
            : QString::number(s.instrumentRange));
    for (int slot = 0; slot < StatusBlock::kAssignSlots; ++slot)
        line(kSlotNames[slot],
            slotValue(slot, s.assigned[std::size_t(slot)], s.assignedAddresses[std::size_t(slot)]));
    return text.toUtf8();
}

std::optional<PedalBackup::Settings> PedalBackup::parseSettings(
    const QByteArray &bytes, QString *why)
{
    QMap<QString, QString> values;
    // Splitting on LF and trimming each line takes LF and CR LF files alike. Line numbers in
    // errors count from 1 and include comment and blank lines.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed(); // also drops a CR of CR LF
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first = splits, so a value may itself hold an =; a line with none refuses the
        // file.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            tell(why,
                QStringLiteral("line %1 of %2 is no \"name = value\" line")
                    .arg(i + 1)
                    .arg(kSettingsFile));
            return std::nullopt;
        }
        const QString name = line.left(equals).trimmed();
        // A name given twice refuses the file rather than letting the later line win.
        if (values.contains(name)) {
            tell(why, QStringLiteral("%1 names %2 twice").arg(kSettingsFile, name));
            return std::nullopt;
        }
        values.insert(name, line.mid(equals + 1).trimmed());
    }

    QStringList known { QLatin1String(kFootswitch), QLatin1String(kTuning),
        QLatin1String(kSemitones), QLatin1String(kMidi), QLatin1String(kStoreBypass),
        QLatin1String(kInstrument) };
    for (const char *slot : kSlotNames)
        known.append(QLatin1String(slot));
    // Unknown names and missing names are both refused, so the file must name each known setting
    // exactly once.
    for (const QString &name : values.keys()) {
        if (!known.contains(name)) {
            tell(why, QStringLiteral("%1 holds an unknown setting %2").arg(kSettingsFile, name));
            return std::nullopt;
        }
    }
    for (const QString &name : known) {
        if (!values.contains(name)) {
            tell(why, QStringLiteral("%1 lacks the setting %2").arg(kSettingsFile, name));
            return std::nullopt;
        }
    }
    // Returns std::nullopt, which becomes the function's empty result at each return bad(...).
    const auto bad = [why](const char *name, const QString &value) {
        tell(why,
            QStringLiteral("%1 holds %2 = %3, which the editor cannot set")
                .arg(kSettingsFile, QLatin1String(name), value));
        return std::nullopt;
    };
    // A name that is absent would give an empty value, but the checks above already make sure each
    // known name is present.
    const auto value = [&values](const char *name) { return values.value(QLatin1String(name)); };

    Settings s;
    // Each setting is checked against the range the editor's menus allow: tuning = 9 gives
    // "settings.txt holds tuning = 9, which the editor cannot set".
    if (const auto mode = number(value(kFootswitch), 0, 3))
        s.footswitchMode = quint8(*mode);
    else
        return bad(kFootswitch, value(kFootswitch));
    if (const auto tuning = number(value(kTuning), 0, 8))
        s.tuning = quint8(*tuning);
    else
        return bad(kTuning, value(kTuning));
    if (const auto semitones = number(value(kSemitones), -5, 3))
        s.semitones = qint8(*semitones);
    else
        return bad(kSemitones, value(kSemitones));
    // Only the lower-case word omni is taken; "OMNI" or "0" fails.
    if (value(kMidi) == QLatin1String("omni"))
        s.midiChannel = 0;
    else if (const auto channel = number(value(kMidi), 1, 16))
        s.midiChannel = quint8(*channel);
    else
        return bad(kMidi, value(kMidi));
    if (value(kStoreBypass) == QLatin1String("yes") || value(kStoreBypass) == QLatin1String("no"))
        s.storeBypass = value(kStoreBypass) == QLatin1String("yes") ? 1 : 0;
    else
        return bad(kStoreBypass, value(kStoreBypass));
    if (value(kInstrument) == QLatin1String("standard"))
        s.instrumentRange = SettingsCommands::kInstrumentStandard;
    else if (value(kInstrument) == QLatin1String("low"))
        s.instrumentRange = SettingsCommands::kInstrumentLow;
    else
        return bad(kInstrument, value(kInstrument));
    for (int slot = 0; slot < StatusBlock::kAssignSlots; ++slot) {
        const QString text = value(kSlotNames[slot]);
        const auto i = std::size_t(slot);
        s.assigned[i] = text != QLatin1String("not assigned");
        if (!s.assigned[i]) {
            // An unassigned slot gets kRemoteWords[0] whatever the slot. slotValue and restore
            // never read an unassigned slot's address, so the value only fills the field.
            s.assignedAddresses[i] = ControlAssignments::kRemoteWords[0];
        } else if (slot == ControlAssignments::RemoteFootswitch) {
            if (text == QLatin1String("bypass"))
                s.assignedAddresses[i] = ControlAssignments::kRemoteWords[1];
            else if (text == QLatin1String("preset"))
                s.assignedAddresses[i] = ControlAssignments::kRemoteWords[2];
            else
                return bad(kSlotNames[slot], text);
        } else {
            // Exactly four hex digits: "01a2" passes, while "1A2" or "001A2" fails. Four digits
            // never exceed a quint16.
            bool ok = false;
            const uint address = text.toUInt(&ok, 16);
            if (!ok || text.size() != 4)
                return bad(kSlotNames[slot], text);
            s.assignedAddresses[i] = quint16(address);
        }
    }
    return s;
}

// Checks sound.txt, settings.txt and eeprom.bin in that order and stops at the first problem, so a
// folder is either taken whole or refused with one reason.
std::optional<PedalBackup::Contents> PedalBackup::readFolder(const QString &folder, QString *why)
{
    const QDir dir(folder);
    const QString shown = QDir::toNativeSeparators(folder);
    QString problem;
    // Drops a final full stop so kNotWhole's own sentence does not end with two; each return
    // refuse(...) gives std::nullopt.
    const auto refuse = [&](QString text) {
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        tell(why, kNotWhole.arg(shown, text));
        return std::nullopt;
    };
    // A missing folder is refused before any file in it is looked for.
    if (!QFileInfo(folder).isDir())
        return refuse(QStringLiteral("there is no such folder"));

    Contents contents;
    const std::optional<QByteArray> sound
        = readFile(dir.filePath(kSoundFile), PresetFile::kMaxFileBytes, &problem);
    if (!sound)
        return refuse(problem);
    const PresetFile::Parsed preset = PresetFile::parse(*sound);
    if (!preset.ok)
        return refuse(kSoundFile + QStringLiteral(": ") + preset.error);
    contents.sound = Sound(preset.words);
    // A sound that parses can still hold words that fail Sound's own checks.
    if (const QString wrong = contents.sound.firstProblem(); !wrong.isEmpty())
        return refuse(kSoundFile + QStringLiteral(": ") + wrong);

    const std::optional<QByteArray> settings
        = readFile(dir.filePath(kSettingsFile), kMaxSettingsBytes, &problem);
    if (!settings)
        return refuse(problem);
    // readFile returns up to one byte more than the limit, so a larger size here means the file
    // exceeds kMaxSettingsBytes.
    if (settings->size() > kMaxSettingsBytes)
        return refuse(QStringLiteral("%1 is too large to be a settings file").arg(kSettingsFile));
    const std::optional<Settings> parsed = parseSettings(*settings, &problem);
    if (!parsed)
        return refuse(problem);
    contents.settings = *parsed;

    const std::optional<QByteArray> eeprom
        = readFile(dir.filePath(kEepromFile), EepromTools::kEepromBytes, &problem);
    if (!eeprom)
        return refuse(problem);
    // When more than kEepromBytes came, the true size is unknown, so the text says "more than"
    // instead of giving a count.
    if (eeprom->size() != EepromTools::kEepromBytes)
        return refuse(QStringLiteral("%1 holds %2 bytes, not %3")
                          .arg(kEepromFile)
                          .arg(eeprom->size() > EepromTools::kEepromBytes
                                  ? QStringLiteral("more than %1").arg(EepromTools::kEepromBytes)
                                  : QString::number(eeprom->size()))
                          .arg(EepromTools::kEepromBytes));
    contents.eeprom = *eeprom;
    return contents;
}

// The date and time fields run from largest to smallest and are zero-padded, so folder names sort
// in the order the backups were made. The time uses hyphens, not colons.
QString PedalBackup::folderName(const QDateTime &time, int firmware)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral(" firmware ")
        + QString::number(firmware);
}

std::optional<StatusBlock> PedalBackup::readStatus()
{
    // Only Outcome::Read counts as a status. The block is decoded from the exchange's received
    // bytes, which this run has just filled, so no other exchange may come between the two steps.
    const StatusRequest::Result result = m_objects.statusRequest.run(m_objects.latestFirmware);
    if (result.outcome != StatusRequest::Outcome::Read)
        return std::nullopt;
    return StatusBlock::decode(m_objects.exchange.received_bytes_array);
}

std::optional<QString> PedalBackup::writeFolder(const QString &parent, const QString &name,
    const Contents &contents, const StatusBlock &block, QString *why)
{
    // backups is parent/Backup; every failure names it, with the reason, through kNotSaved.
    const QString backups = QDir(parent).filePath(kFolderName);
    const auto fail = [&](const QString &reason) {
        tell(why, kNotSaved.arg(QDir::toNativeSeparators(backups), reason));
        return std::nullopt;
    };
    if (!QDir().mkpath(backups))
        return fail(QStringLiteral("the folder cannot be made"));
    // Two backups within a second get their own folders.
    QString finalName = name;
    // Tries name, then "name (2)", "name (3)" and so on until nothing of that name exists.
    for (int n = 2; QFileInfo::exists(QDir(backups).filePath(finalName)); ++n)
        finalName = name + QStringLiteral(" (%1)").arg(n);
    // Written under a hidden name, which no one takes for a backup, until it is checked whole.
    const QString partial
        = QDir(backups).filePath(QStringLiteral(".") + finalName + QStringLiteral(".partial"));
    // Clears a partial folder left by an earlier failed attempt, so that mkdir below can succeed.
    QDir(partial).removeRecursively();
    if (!QDir().mkdir(partial))
        return fail(QStringLiteral("the folder cannot be made"));
    // Every failure after mkdir removes the partial folder, so no half-written backup stays
    // behind.
    const auto failRemoving = [&](const QString &reason) {
        QDir(partial).removeRecursively();
        return fail(reason);
    };

    const QList<std::pair<QString, QByteArray>> files {
        { kSoundFile, PresetFile::format(contents.sound.words()) },
        { kSettingsFile, settingsText(contents.settings, block) },
        { kEepromFile, contents.eeprom },
    };
    for (const auto &[file, bytes] : files) {
        QString error;
        if (!SafeSave::write(QDir(partial).filePath(file), bytes, &error))
            return failRemoving(file + QStringLiteral(": ") + error);
    }
    // Read back whole: every file of its size and content.
    for (const auto &[file, bytes] : files) {
        QString problem;
        // Reading with the limit bytes.size() returns up to one byte more, so a longer file also
        // fails the comparison.
        const std::optional<QByteArray> back
            = readFile(QDir(partial).filePath(file), bytes.size(), &problem);
        if (!back)
            return failRemoving(problem);
        if (*back != bytes)
            return failRemoving(QStringLiteral("%1 did not read back as written (%2 of %3 bytes)")
                                    .arg(file)
                                    .arg(back->size())
                                    .arg(bytes.size()));
    }
    const QString final = QDir(backups).filePath(finalName);
    // The rename comes last: a folder under the final name exists only once all three files have
    // read back intact.
    if (!QDir().rename(partial, final))
        return failRemoving(QStringLiteral("the folder cannot be named %1").arg(finalName));
    return final;
}

PedalBackup::Result PedalBackup::backup(const QString &parent)
{
    const std::unique_ptr<Dialogs::Progress> progress = m_objects.dialogs.progress(kBackupProgress);
    // The dump's bytes, then one step for the status and one for the files.
    const qint64 total = EepromTools::kDumpBytes + 2;
    // Progress stands at 0 at the start, 1 after the status, 1 + received during the dump and
    // total after the files. With the whole dump in, it stands at total − 1 until the folder is
    // saved.
    progress->setProgress(0, total);

    const std::optional<StatusBlock> block = readStatus();
    if (!block)
        return made(Outcome::NoStatus, kNoStatus);
    progress->setProgress(1, total);

    SettingsCommands settings(m_objects.transport, m_objects.exchange, m_objects.session,
        m_objects.log, m_objects.dialogs);
    EepromTools eeprom(m_objects.transport, m_objects.exchange, m_objects.session, settings,
        m_objects.log, m_objects.dialogs);
    // The lambda holds progress by reference; eeprom is local, so the callback cannot outlive it.
    eeprom.onDumpProgress
        = [&progress, total](int received) { progress->setProgress(1 + received, total); };
    eeprom.ReadEEPROM(EepromTools::kDefaultAddress);
    const QByteArray dump = eeprom.lastDump();
    // Anything but a full dump stops the backup. An empty dump is put down to a lost line when the
    // transport says so; a short one reports how many bytes came.
    if (dump.size() != EepromTools::kDumpBytes) {
        QString reason;
        if (dump.isEmpty())
            reason = m_objects.transport.lineLost()
                ? UsbTransport::kLineLostHint
                : QStringLiteral("The pedal sent no EEPROM dump.");
        else
            reason = EepromTools::kDumpCutShort.arg(dump.size()).arg(EepromTools::kDumpBytes);
        return made(Outcome::NoDump, reason + QStringLiteral(" No backup was made."));
    }

    // The dump's first byte is dropped; the bytes after it are what eeprom.bin holds and what
    // readFolder later checks against kEepromBytes.
    const Contents contents { block->sound, settingsOf(*block), dump.mid(1) };
    QString why;
    // The folder name takes the firmware from the status block read at the start.
    const std::optional<QString> folder
        = writeFolder(parent, folderName(now(), block->firmware), contents, *block, &why);
    if (!folder)
        return made(Outcome::NotSaved, why);
    progress->setProgress(total, total);
    m_objects.log.ConsolePrint(
        QStringLiteral("Backup saved to ") + QDir::toNativeSeparators(*folder));
    return made(Outcome::Done, QString(), *folder);
}

PedalBackup::Result PedalBackup::restore(const QString &folder, Confirm confirm)
{
    QString why;
    // The folder is read and checked whole before the player is asked or anything is sent, so a
    // broken backup never changes the pedal.
    const std::optional<Contents> wanted = readFolder(folder, &why);
    if (!wanted)
        return made(Outcome::NotWhole, why, folder);
    // Only Confirm::Ask shows the question; any other value skips it.
    if (confirm == Confirm::Ask
        && m_objects.dialogs.confirm(kAskRestore.arg(QDir::toNativeSeparators(folder)))
            == Dialogs::Answer::No)
        return made(Outcome::Cancelled, QString(), folder);

    const std::unique_ptr<Dialogs::Progress> progress
        = m_objects.dialogs.progress(kRestoreProgress);
    const std::optional<StatusBlock> before = readStatus();
    if (!before)
        return made(Outcome::NoStatus, kNoStatus, folder);
    // m_objects.prepare may refuse the restore for this pedal's status; its reason comes back in
    // why.
    if (!m_objects.prepare(*before, &why))
        return made(Outcome::Refused, why, folder);

    // The assignment lists' items for the backup's addresses in the pedal's algorithm.
    const Settings &s = wanted->settings;
    ControlAssignments assignments;
    // Every assignment is resolved before the first send, so an address the pedal's algorithm
    // lacks refuses the restore with the pedal untouched.
    for (int slot = 0; slot < ControlAssignments::kSlots; ++slot) {
        const auto i = std::size_t(slot);
        if (!s.assigned[i])
            continue;
        if (slot == ControlAssignments::RemoteFootswitch) {
            // The remote footswitch's item is its word's position in kRemoteWords; parseSettings
            // gives only word 1 or 2 here.
            assignments.select(slot,
                int(std::find(ControlAssignments::kRemoteWords.begin(),
                        ControlAssignments::kRemoteWords.end(), s.assignedAddresses[i])
                    - ControlAssignments::kRemoteWords.begin()));
            continue;
        }
        const int statusWord = candidateAt(m_objects.parameters, slot, s.assignedAddresses[i]);
        if (statusWord < 0)
            return made(Outcome::NotWhole,
                kNotWhole.arg(QDir::toNativeSeparators(folder),
                    QStringLiteral("%1 is assigned to address %2, which no parameter it can take "
                                   "has in the pedal's algorithm")
                        .arg(QLatin1String(kSlotCaptions[slot]),
                            hexText(s.assignedAddresses[i], 4))),
                folder);
        // A control slot selects the candidate's index plus one: the third candidate (index 2) is
        // item 3.
        assignments.select(slot, int(ControlAssignments::candidates(slot).indexOf(statusWord)) + 1);
    }

    // The menus' commands, their questions taken as answered by the player's Yes above.
    AgreedDialogs agreed(m_objects.dialogs);
    SettingsCommands commands(
        m_objects.transport, m_objects.exchange, m_objects.session, m_objects.log, agreed);
    const QList<Sound::Write> writes = before->sound.writesTo(wanted->sound);
    // Seven steps follow the writes: Save Parameters, tuning, MIDI channel, instrument range,
    // store bypass, footswitch mode and control assignments. With 3 writes, total is 10.
    const qint64 total = writes.size() + 7;
    qint64 done = 0;
    progress->setProgress(done, total);
    // Progress advances even for a failed step; a step succeeds only when it was sent and the line
    // is still there.
    const auto step = [&](bool sent) {
        progress->setProgress(++done, total);
        return sent && !m_objects.transport.lineLost();
    };
    const auto notSent
        = [&](const QString &what) { return made(Outcome::NotSent, kNotSent.arg(what), folder); };

    // The sound as loading a preset sends it, then stored as Save Parameters does.
    SoundEditor sound(m_objects.parameters, m_objects.writer, m_objects.exchange, m_objects.log);
    for (const Sound::Write &write : writes) {
        // One write per call, so a failure can name the word that did not go out.
        sound.sendWrites({ write });
        if (!step(m_objects.transport.lastStatus() == FT_OK))
            return notSent(ParameterTable::nameOf(write.statusWord));
    }
    // Save Parameters takes nine words: the backup's words from PT::InputLevel onward.
    std::array<quint32, 9> stored {};
    for (int i = 0; i < 9; ++i)
        stored[std::size_t(i)] = wanted->sound.word(PT::InputLevel + i);
    if (!step(commands.SaveParameters(stored)))
        return notSent(QStringLiteral("Save Parameters"));
    if (!step(commands.SetTuning(s.tuning, s.semitones)))
        return notSent(QStringLiteral("The tuning"));
    if (!step(commands.SetMidiChannel(midiCaption(s.midiChannel))))
        return notSent(QStringLiteral("The MIDI channel"));
    if (!step(commands.ChangeInstrument(s.instrumentRange)))
        return notSent(QStringLiteral("The instrument range"));
    if (!step(commands.ChangeStoreBypassStatus(s.storeBypass == 1)))
        return notSent(QStringLiteral("The bypass status storing"));
    // footswitchMode is 0 to 3 here, the range parseSettings allows.
    const std::optional<FxMessages::FootswitchChoice> footswitch
        = FxMessages::footswitchChoice(s.footswitchMode);
    const QString footswitchText = FxMessages::footswitchMessage(
        footswitch->shortPressChangesPreset, footswitch->longPressBypasses);
    m_objects.log.ConsolePrint(footswitchText);
    // isBusy is checked first: && skips the send while an exchange waits, and that counts as not
    // sent.
    if (!step(!m_objects.exchange.isBusy() && m_objects.exchange.SendHexCommand(footswitchText)))
        return notSent(QStringLiteral("The footswitch mode"));
    if (!step(!m_objects.exchange.isBusy()
            && ControlAssignments::upload(assignments.message(m_objects.parameters),
                m_objects.transport, agreed, m_objects.link)))
        return notSent(QStringLiteral("The control assignments"));

    // A second status read shows what the pedal now holds; any difference makes the outcome
    // NotTaken, with the list.
    const std::optional<StatusBlock> after = readStatus();
    if (!after)
        return made(Outcome::NoStatus, kNoStatus, folder);
    const QStringList differ = differences(*wanted, *after);
    if (!differ.isEmpty())
        return made(
            Outcome::NotTaken, kNotTaken.arg(differ.join(QStringLiteral("; "))), folder, differ);
    m_objects.log.ConsolePrint(QStringLiteral("Restored from ") + QDir::toNativeSeparators(folder));
    return made(Outcome::Done, QString(), folder);
}

// Each entry reads "name: pedal X, backup Y", such as "Tuning: pedal 2, backup 3". Values are
// compared as formatted text, so MIDI 0 and 0xFF both read OMNI and unassigned slots compare
// without their addresses.
QStringList PedalBackup::differences(const Contents &wanted, const StatusBlock &after) const
{
    QStringList found;
    const auto differ = [&found](const QString &name, const QString &pedal, const QString &backup) {
        if (pedal != backup)
            found.append(QStringLiteral("%1: pedal %2, backup %3").arg(name, pedal, backup));
    };
    // Sound words compare as eight hex digits each, in status word order.
    for (int k = 0; k < Sound::kWords; ++k) {
        const quint32 word = wanted.sound.word(k);
        // A stepped dial's dial word comes back as the step the pedal made of it.
        if (WordRules::isStepped(k) && word > WordRules::stepCount(k))
            continue;
        differ(ParameterTable::nameOf(k), hexText(after.sound.word(k), 8), hexText(word, 8));
    }
    const Settings have = settingsOf(after);
    const Settings &want = wanted.settings;
    differ(QStringLiteral("Footswitch mode"), QString::number(have.footswitchMode),
        QString::number(want.footswitchMode));
    differ(QStringLiteral("Tuning"), QString::number(have.tuning), QString::number(want.tuning));
    differ(QStringLiteral("Semitones"), QString::number(have.semitones),
        QString::number(want.semitones));
    differ(QStringLiteral("MIDI channel"), midiCaption(have.midiChannel),
        midiCaption(want.midiChannel));
    differ(QStringLiteral("Store bypass"), QString::number(have.storeBypass),
        QString::number(want.storeBypass));
    differ(QStringLiteral("Instrument range"), QString::number(have.instrumentRange),
        QString::number(want.instrumentRange));
    for (int slot = 0; slot < StatusBlock::kAssignSlots; ++slot) {
        const auto i = std::size_t(slot);
        differ(QLatin1String(kSlotCaptions[slot]),
            slotValue(slot, have.assigned[i], have.assignedAddresses[i]),
            slotValue(slot, want.assigned[i], want.assignedAddresses[i]));
    }
    return found;
}
