// brumo-cli: the pedal from the command line, on the window-free library.
#include "algorithms/AlgorithmUpload.h"
#include "cli/StreamDialogs.h"
#include "diagnostics/EepromTools.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareTexts.h"
#include "fx/ParameterTable.h"
#include "fx/WordRules.h"
#include "link/CompositeBridge.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/HexText.h"
#include "platform/SafeSave.h"
#include "presets/PresetFile.h"
#include "session/PedalSession.h"
#include "session/StatusBlock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Exit statuses, matching the last line of the usage text.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[]
    = "usage: brumo-cli [--port PATH | --simulated-pedal] [--verbose] COMMAND\n"
      "commands:\n"
      "  ports                     list the bridges (description and serial number)\n"
      "  status [--json]           firmware, algorithm, effect, settings and parameter words\n"
      "  get PARAMETER             the word of one parameter, in hexadecimal\n"
      "  set PARAMETER WORD        send a word (hexadecimal) to one parameter\n"
      "  preset save FILE          keep the pedal's parameter words in a preset file\n"
      "  preset load FILE          send a preset file's words that differ from the pedal's\n"
      "  store                     store the pedal's parameters in it (Save Parameters)\n"
      "  tuning upload             send the tuning data table (the pedal is left bypassed)\n"
      "  eeprom dump FILE          read the pedal's EEPROM into FILE, one \"N: XX\" line a byte\n"
      "  backup DIR                keep the pedal's sound, settings and EEPROM in a new folder\n"
      "                            DIR/Backup/<date> <time> firmware <N>, printed when done\n"
      "  restore FOLDER            send a backup folder's settings and sound to the pedal,\n"
      "                            store them and check that the pedal holds them\n"
      "  algorithm upload NAME|FILE\n"
      "                            upload a carried algorithm by its effect name (\"Brumo MK3\n"
      "                            0013\") or an algorithm file's bytes as they are (.dat)\n"
      "  firmware upgrade [VERSION|FILE] [--no-verify]\n"
      "                            put the pedal into its bootloader and write the firmware:\n"
      "                            the newest carried one, a carried VERSION (5 to 12) or a\n"
      "                            raw image FILE named after its version (Firmware_12.bin);\n"
      "                            --no-verify skips reading the firmware back before it starts\n"
      "Commands that the editor confirms with a question (store, tuning upload, algorithm\n"
      "upload, firmware upgrade, restore) take the command itself as the answer Yes; the question is\n"
      "shown on standard error. For a firmware upgrade hold the pedal's SHIFT button while the\n"
      "command starts; with firmware older than 9, plug the pedal in with SHIFT held first.\n"
      "Exit status: 0 done, 1 the pedal or the operation failed, 2 wrong usage.\n";

// Prints the problem and then the whole usage on standard error. It returns kUsage so callers can
// write return usage(...).
int usage(const QString &problem)
{
    std::fprintf(stderr, "brumo-cli: %s\n%s", qPrintable(problem), kUsageText);
    return kUsage;
}


// ports collects every --port, and command holds the words left after the options. json is set
// only by "status --json".
struct Options {
    QStringList ports;
    bool simulated = false;
    bool verbose = false;
    bool json = false;
    QStringList command;
};

// Accepts 1 to 8 hexadecimal digits after an optional 0x or 0X. For example, "0x1F" gives 0x1F and
// "deadbeef" gives 0xDEADBEEF. An empty string, a non-hex character or more than 8 digits gives
// nullopt, so "000000001" is refused even though its value fits.
std::optional<quint32> parseWord(QString text)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const quint32 word = text.toUInt(&ok, 16);
    if (!ok || text.isEmpty() || text.size() > 8)
        return std::nullopt;
    return word;
}

QJsonObject statusJson(const StatusBlock &block)
{
    QJsonObject parameters;
    // Every parameter word is keyed by its parameter name and written as a hexText string of width
    // 8.
    for (int k = 0; k < Sound::kWords; ++k)
        parameters.insert(ParameterTable::nameOf(k), hexText(block.sound.word(k), 8));
    QJsonArray assignments;
    // One object per assignment slot, in slot order, with the address as a hexText string of width
    // 4.
    for (int slot = 0; slot < StatusBlock::kAssignSlots; ++slot) {
        assignments.append(QJsonObject {
            { QStringLiteral("assigned"), block.assigned[std::size_t(slot)] },
            { QStringLiteral("address"), hexText(block.assignedAddresses[std::size_t(slot)], 4) } });
    }
    // QJsonObject keeps its keys sorted, so the printed JSON lists them alphabetically rather than
    // in this order.
    return QJsonObject {
        { QStringLiteral("firmware"), block.firmware },
        { QStringLiteral("algorithm"), block.algorithmText() },
        { QStringLiteral("effect"), block.effectText() },
        { QStringLiteral("footswitchMode"), block.footswitchMode },
        { QStringLiteral("tuning"), block.tuning },
        { QStringLiteral("semitones"), block.semitones },
        { QStringLiteral("midiChannel"), block.midiChannel },
        { QStringLiteral("bypass"), block.bypass },
        { QStringLiteral("storeBypass"), block.storeBypass },
        { QStringLiteral("instrumentRange"), block.instrumentRange },
        { QStringLiteral("assignments"), assignments },
        { QStringLiteral("parameters"), parameters },
    };
}

void printStatus(const StatusBlock &block)
{
    std::printf("Firmware: %s\n", qPrintable(block.firmwareText()));
    std::printf("Algorithm: %s\n", qPrintable(block.algorithmText()));
    std::printf("Effect: %s\n", qPrintable(block.effectText()));
    std::printf("Bypass: %u\n", block.bypass);
    std::printf("Store bypass: %u\n", block.storeBypass);
    std::printf("Footswitch mode: %u\n", block.footswitchMode);
    std::printf("Tuning: %u\n", block.tuning);
    std::printf("Semitones: %d\n", block.semitones);
    std::printf("MIDI channel: %u\n", block.midiChannel);
    std::printf("Instrument range: %u\n", block.instrumentRange);
    // Slots are printed numbered from 1, while the arrays are indexed from 0.
    for (int slot = 0; slot < StatusBlock::kAssignSlots; ++slot) {
        std::printf("Assignment %d: %s %s\n", slot + 1,
            block.assigned[std::size_t(slot)] ? "assigned" : "not assigned",
            qPrintable(hexText(block.assignedAddresses[std::size_t(slot)], 4)));
    }
    for (int k = 0; k < Sound::kWords; ++k) {
        std::printf("%s: %s\n", qPrintable(ParameterTable::nameOf(k)),
            qPrintable(hexText(block.sound.word(k), 8)));
    }
}

// The firmware to write: a carried version, or a file's image.
struct FirmwareChoice {
    QString name; // "Firmware_12", or the file's path
    // For a file, taken from its name. The usage text notes that the version is written to the
    // pedal with the image.
    int version = 0;
    QByteArray image; // empty for a carried image
};

// %1 is the native path and %2 the reason.
const QString kFirmwareFileUnreadable
    = QStringLiteral("%1 could not be read (%2), so nothing was sent.");
const QString kFirmwareFileUnnamed = QStringLiteral(
    "%1 does not say which firmware version it holds: name it after its version, as "
    "Firmware_12.bin, since the version is written to the pedal with it. Nothing was sent.");

const QString kLookingForBootloader
    = QStringLiteral("No status came: looking for a pedal that waits in its bootloader.");

// Everything the editor would refuse about the firmware, checked before the pedal is linked.
bool chooseFirmware(const QString &choice, FirmwareChoice &firmware, QString &why)
{
    // An empty choice means the newest carried version. A whole decimal number means that carried
    // version. Anything else is a file path, so "12" picks a carried image and "12.bin" is read as
    // a file.
    bool number = false;
    const int version = choice.toInt(&number, 10);
    if (choice.isEmpty() || number) {
        firmware.version = choice.isEmpty() ? FirmwareImage::latestCarriedVersion() : version;
        firmware.name = FirmwareImage::carriedName(firmware.version);
        // A number outside the carried set, such as 4, is refused with kImageMissing.
        if (!FirmwareImage::carriedVersions().contains(firmware.version)) {
            why = FirmwareTexts::kImageMissing.arg(firmware.name);
            return false;
        }
        return true;
    }
    const QString path = QDir::toNativeSeparators(choice);
    firmware.name = choice;
    const QFileInfo info(choice);
    // A directory or other non-regular file is refused here. A path that does not exist passes
    // this test and fails at open() with its own error string.
    if (info.exists() && !info.isFile()) {
        why = kFirmwareFileUnreadable.arg(path, QStringLiteral("it is not a regular file"));
        return false;
    }
    // Named as the carried images are, the version after "Firmware_".
    const std::optional<int> named = FirmwareImage::versionFromName(info.completeBaseName());
    // Both tests must hold: versionFromName must yield a number, and the base name must start with
    // "Firmware_", in any letter case.
    if (!named
        || !info.completeBaseName().startsWith(QLatin1String("Firmware_"), Qt::CaseInsensitive)) {
        why = kFirmwareFileUnnamed.arg(path);
        return false;
    }
    firmware.version = *named;
    QFile file(choice);
    if (!file.open(QIODevice::ReadOnly)) {
        why = kFirmwareFileUnreadable.arg(path, file.errorString());
        return false;
    }
    // One byte more than may be written tells a file that is too large.
    firmware.image = file.read(FirmwareImage::kMaxImageSize + 1);
    if (file.error() != QFileDevice::NoError) {
        why = kFirmwareFileUnreadable.arg(path, file.errorString());
        return false;
    }
    // An empty file is refused before any size check.
    if (firmware.image.isEmpty()) {
        why = kFirmwareFileUnreadable.arg(path, QStringLiteral("it is empty"));
        return false;
    }
    FirmwareImage image;
    image.setImage(firmware.image);
    if (!image.fits()) {
        // The larger of the file's reported size and the bytes read is shown. A large file reports
        // its full size rather than the kMaxImageSize + 1 bytes actually read.
        why = FirmwareTexts::kImageTooLarge.arg(path)
                  .arg(std::max<qint64>(file.size(), firmware.image.size()))
                  .arg(FirmwareImage::kMaxImageSize);
        return false;
    }
    return true;
}

// Runs one command on a linked session.
class Command {
public:
    // Holds a reference, so the session must outlive the Command.
    explicit Command(PedalSession &session) : m_session(session) { }

    // Says why, unless a message has said it already (why is empty then).
    int fail(const QString &why)
    {
        if (!why.isEmpty()) {
            QString text = why;
            // Uses the same CR LF to LF change and prefix as StreamDialogs::message, so failures
            // read like messages. The return value is kFailed, so callers can write return
            // fail(...).
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            std::fprintf(stderr, "brumo-cli: %s\n", qPrintable(text));
        }
        return kFailed;
    }

    std::optional<StatusBlock> status()
    {
        QString why;
        // On failure, the reason is printed here and the empty optional is returned, so callers
        // only return kFailed without printing again.
        std::optional<StatusBlock> block = m_session.readStatus(&why);
        if (!block)
            fail(why);
        return block;
    }

    // Sends the writes and reads the pedal back: every write is checked.
    int send(const QList<Sound::Write> &writes, const Sound &target)
    {
        for (const Sound::Write &write : writes) {
            // Stops at the first write that fails and names its parameter. Writes sent before it
            // stay on the pedal.
            if (!m_session.write(write))
                return fail(QStringLiteral("Writing %1 failed.")
                                .arg(ParameterTable::nameOf(write.statusWord)));
        }
        // The pedal is read back once, after every write has gone out.
        const std::optional<StatusBlock> after = status();
        if (!after)
            return kFailed;
        for (const Sound::Write &write : writes) {
            const int k = write.statusWord;
            const quint32 wanted = target.word(k);
            // A stepped dial's dial word comes back as the step the pedal made of it.
            if (WordRules::isStepped(k) && wanted > WordRules::stepCount(k))
                continue;
            if (after->sound.word(k) != wanted)
                return fail(QStringLiteral("The pedal holds %1 for %2 after the write, not %3.")
                                .arg(hexText(after->sound.word(k), 8), ParameterTable::nameOf(k),
                                    hexText(wanted, 8)));
        }
        // Reached only when every write matched or was skipped as a stepped dial word.
        return kDone;
    }

    // The status, after checking that parameters can be written to this pedal.
    std::optional<StatusBlock> writableStatus()
    {
        std::optional<StatusBlock> block = status();
        if (!block)
            return block;
        QString why;
        // The status has been read, but prepareParameters can still refuse the pedal. Its reason
        // is printed and nullopt returned.
        if (!m_session.prepareParameters(*block, &why)) {
            fail(why);
            return std::nullopt;
        }
        return block;
    }

    // Upgrade Mode, then Upgrade Firmware, then the status of the new firmware.
    int upgradeFirmware(const FirmwareChoice &firmware, bool verify)
    {
        QString why;
        // A pedal that does not answer may wait in its bootloader: the synchronisation finds it.
        const std::optional<StatusBlock> block = m_session.readStatus(&why);
        // A missing status is not fatal here: enterBootloader receives the possibly empty status
        // and handles both cases.
        if (!block)
            std::fprintf(stderr, "brumo-cli: %s\n", qPrintable(kLookingForBootloader));
        if (!m_session.enterBootloader(block, &why))
            return fail(why);
        // For a carried version the image is empty, so the name and version say which firmware to
        // write.
        if (!m_session.upgradeFirmware(
                firmware.image, firmware.name, firmware.version, verify, &why))
            return fail(why);
        // The timing goes to standard error, which leaves standard output for the firmware line
        // alone.
        std::fprintf(stderr, "brumo-cli: %s written in %.2f s\n", qPrintable(firmware.name),
            m_session.lastUpgradeSeconds());
        // Reads the status from the newly written firmware. If it cannot be read, the upgrade
        // still exits with kFailed.
        const std::optional<StatusBlock> after = status();
        if (!after)
            return kFailed;
        std::printf("Firmware: %s\n", qPrintable(after->firmwareText()));
        return kDone;
    }

private:
    PedalSession &m_session;
};

} // namespace

int main(int argc, char *argv[])
{
    // A core application needs no display, so the program also runs without windows.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brumo-cli"));

    Options options;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // Options count only before the command: the first word without "--" ends them. "--port P
    // status" gives ports [P] and command [status], while a later "--json" stays among the command
    // words.
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--port")) {
            // A trailing --port with no path is a usage error.
            if (arguments.isEmpty())
                return usage(QStringLiteral("--port needs a PATH"));
            options.ports.append(arguments.takeFirst());
        } else if (option == QLatin1String("--simulated-pedal")) {
            options.simulated = true;
        } else if (option == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (option == QLatin1String("--help")) {
            // Help goes to standard output with status 0, unlike usage errors, which go to
            // standard error with status 2.
            std::fputs(kUsageText, stdout);
            return kDone;
        } else {
            return usage(QStringLiteral("unknown option %1").arg(option));
        }
    }
    if (options.simulated && !options.ports.isEmpty())
        return usage(QStringLiteral("--port and --simulated-pedal exclude each other"));
    if (arguments.isEmpty())
        return usage(QStringLiteral("no command given"));
    // --json is accepted only as the one word after status, and it is removed so the command
    // checks see plain "status". "status --json x" is refused later.
    if (arguments.first() == QLatin1String("status") && arguments.size() == 2
        && arguments.at(1) == QLatin1String("--json")) {
        options.json = true;
        arguments.removeLast();
    }
    options.command = arguments;
    const QString name = arguments.first();
    // Matches the command word and an exact word count: is("get", 2) accepts "get Volume" but not
    // "get" or "get a b".
    const auto is = [&](const char *command, qsizetype count) {
        return name == QLatin1String(command) && arguments.size() == count;
    };
    // Checks the second word without fixing the count. Paired with is(), it also pins the exact
    // length.
    const auto isSub = [&](const char *command, const char *sub) {
        return name == QLatin1String(command) && arguments.size() >= 2
            && arguments.at(1) == QLatin1String(sub);
    };
    const bool presetSave = is("preset", 3) && arguments.at(1) == QLatin1String("save");
    const bool presetLoad = is("preset", 3) && arguments.at(1) == QLatin1String("load");
    const bool store = is("store", 1);
    const bool tuningUpload = is("tuning", 2) && isSub("tuning", "upload");
    const bool eepromDump = is("eeprom", 3) && isSub("eeprom", "dump");
    const bool algorithmUpload = is("algorithm", 3) && isSub("algorithm", "upload");
    const bool backup = is("backup", 2);
    const bool restore = is("restore", 2);
    // firmware upgrade [VERSION|FILE] [--no-verify], the option anywhere after "upgrade".
    bool firmwareUpgrade = false;
    bool verify = true;
    QString firmwareChoice;
    if (isSub("firmware", "upgrade")) {
        QStringList rest = arguments.mid(2);
        // removeAll returns how many copies it removed, so --no-verify may appear anywhere after
        // "upgrade", even more than once.
        verify = !rest.removeAll(QStringLiteral("--no-verify"));
        // At most one word may remain, and it must not look like an option. "firmware upgrade 11
        // 12" and "firmware upgrade --force" are refused, while "firmware upgrade" alone is
        // accepted.
        firmwareUpgrade
            = rest.size() <= 1 && (rest.isEmpty() || !rest.first().startsWith(QLatin1String("--")));
        // value(0) is empty when no word remains, which chooseFirmware reads as the newest carried
        // version.
        firmwareChoice = rest.value(0);
    }
    // Anything not matched above, including a known command with the wrong word count, is a usage
    // error that repeats the words given.
    if (!is("ports", 1) && !is("status", 1) && !is("get", 2) && !is("set", 3) && !presetSave
        && !presetLoad && !store && !tuningUpload && !eepromDump && !algorithmUpload
        && !firmwareUpgrade && !backup && !restore)
        return usage(QStringLiteral("unknown command or wrong arguments: %1")
                         .arg(arguments.join(QLatin1Char(' '))));

    // Everything that can be refused without the pedal is refused before a byte is sent.
    int statusWord = -1;
    quint32 word = 0;
    if (is("get", 2) || is("set", 3)) {
        // A negative result means no parameter has that name.
        statusWord = ParameterTable::statusWordOf(arguments.at(1));
        if (statusWord < 0)
            return usage(QStringLiteral("no parameter is named \"%1\"").arg(arguments.at(1)));
    }
    if (is("set", 3)) {
        const std::optional<quint32> parsed = parseWord(arguments.at(2));
        if (!parsed)
            return usage(QStringLiteral("\"%1\" is no hexadecimal word").arg(arguments.at(2)));
        word = *parsed;
        // Sound::problem checks the value for that parameter. A refused value exits with 1 rather
        // than 2, because the command itself was well formed.
        if (const QString why = Sound::problem(statusWord, word); !why.isEmpty()) {
            std::fprintf(stderr, "brumo-cli: %s was not sent: %s %s\n",
                qPrintable(ParameterTable::nameOf(statusWord)), qPrintable(hexText(word, 8)),
                qPrintable(why));
            return kFailed;
        }
    }
    PresetFile::Parsed preset;
    // An algorithm by its carried effect name, or else a file; read before the pedal is linked.
    QByteArray algorithmFile;
    QString algorithmName;
    if (algorithmUpload) {
        algorithmName = arguments.at(2);
        // A bar-less dialogs object on standard error, used only because carriedEffects takes one.
        StreamDialogs quiet(stderr, false);
        // A carried effect name leaves algorithmFile empty, which later selects
        // uploadCarriedAlgorithm. Any other name is read as a file here.
        if (!PedalSession::carriedEffects(quiet).contains(algorithmName)) {
            QString error;
            if (!AlgorithmUpload::readFile(algorithmName, algorithmFile, error)) {
                std::fprintf(stderr, "brumo-cli: %s\n", qPrintable(error));
                return kFailed;
            }
        }
    }
    FirmwareChoice firmware;
    if (firmwareUpgrade) {
        QString why;
        if (!chooseFirmware(firmwareChoice, firmware, why)) {
            std::fprintf(stderr, "brumo-cli: %s\n", qPrintable(why));
            return kFailed;
        }
    }
    if (restore) {
        // A folder that is no whole backup is refused before the pedal is linked.
        QString why;
        // Here the folder is only checked. session.restore receives the path again later.
        if (!PedalBackup::readFolder(arguments.at(1), &why)) {
            std::fprintf(stderr, "brumo-cli: %s\n", qPrintable(why));
            return kFailed;
        }
    }
    if (presetLoad) {
        preset = PresetFile::read(arguments.at(2));
        if (!preset.ok) {
            std::fprintf(stderr, "brumo-cli: %s\n",
                qPrintable(PresetFile::kLoadError + arguments.at(2) + QStringLiteral(": ")
                    + preset.error));
            return kFailed;
        }
    }

    // The debug console's lines (--verbose) share standard error: no bar among them.
    StreamDialogs dialogs(stderr, !options.verbose && isatty(fileno(stderr)));
    // Without --verbose the log gets a null stream and prints nothing.
    StreamLog log(options.verbose ? stderr : nullptr);
    SerialPortBridge serialPorts(options.ports);
    SimulatedBridge simulated;
    CompositeBridge bridge;
    // Exactly one backend is added: the simulated pedal or the serial ports. The cast gives both
    // branches of ?: the same pointer type.
    bridge.addBackend(options.simulated ? static_cast<FtdiBridge *>(&simulated) : &serialPorts);
    // Notices are shown before the session exists, as ordinary messages.
    for (const QString &notice : bridge.startupNotices())
        dialogs.message(notice);
    PedalSession session(bridge, dialogs, log);
    Command command(session);

    // Listing bridges needs no link, so ports works even when no pedal answers.
    if (is("ports", 1)) {
        for (const PedalSession::BridgeInfo &info : session.bridges())
            std::printf("%s\t%s\n", qPrintable(info.description), qPrintable(info.serial));
        return kDone;
    }

    QString why;
    // A named port is the one linked; otherwise the last bridge listed, as the editor picks.
    if (!session.link(options.ports.value(0), &why))
        return command.fail(why);

    if (is("status", 1)) {
        const std::optional<StatusBlock> block = command.status();
        if (!block)
            return kFailed;
        if (options.json)
            std::fputs(QJsonDocument(statusJson(*block)).toJson().constData(), stdout);
        else
            printStatus(*block);
        return kDone;
    }
    if (is("get", 2)) {
        const std::optional<StatusBlock> block = command.status();
        if (!block)
            return kFailed;
        // Reads the whole status and prints only the requested word.
        std::printf("%s\n", qPrintable(hexText(block->sound.word(statusWord), 8)));
        return kDone;
    }
    if (eepromDump) {
        const std::optional<QByteArray> dump = session.readEeprom(&why);
        if (!dump)
            return command.fail(why);
        const QString path = arguments.at(2);
        // The dump lines are joined with LF, given a trailing newline and written as Latin-1
        // through SafeSave.
        const QByteArray text
            = (EepromTools::dumpLines(*dump).join(QLatin1Char('\n')) + QLatin1Char('\n'))
                  .toLatin1();
        QString error;
        if (!SafeSave::write(path, text, &error))
            return command.fail(QStringLiteral("The EEPROM dump could not be saved to %1: %2")
                                    .arg(QDir::toNativeSeparators(path), error));
        std::printf("EEPROM dump saved to %s\n", qPrintable(QDir::toNativeSeparators(path)));
        return kDone;
    }
    if (firmwareUpgrade)
        return command.upgradeFirmware(firmware, verify);
    if (backup || restore) {
        const PedalBackup::Result result
            = backup ? session.backup(arguments.at(1)) : session.restore(arguments.at(1));
        if (!result.ok())
            return command.fail(result.reason);
        // The backup folder's path goes to standard output so a script can capture it.
        if (backup)
            std::printf("%s\n", qPrintable(QDir::toNativeSeparators(result.folder)));
        else
            std::printf("Restored from %s\n", qPrintable(QDir::toNativeSeparators(result.folder)));
        return kDone;
    }
    if (tuningUpload || algorithmUpload) {
        // The main window allows these only once the pedal runs the newest firmware.
        const std::optional<StatusBlock> block = command.status();
        if (!block)
            return kFailed;
        // checkFirmware can refuse the pedal with a reason, which fail() prints.
        if (!session.checkFirmware(*block, &why))
            return command.fail(why);
        if (tuningUpload) {
            if (!session.uploadTuningData(&why))
                return command.fail(why);
            std::printf("Tuning data sent; the pedal is bypassed.\n");
            return kDone;
        }
        // An empty algorithmFile means a carried effect name. Otherwise the file's bytes are sent,
        // with the name given on the command line.
        const std::optional<QString> reply = algorithmFile.isEmpty()
            ? session.uploadCarriedAlgorithm(algorithmName, &why)
            : session.uploadAlgorithmFile(algorithmName, algorithmFile, &why);
        if (!reply)
            return command.fail(why);
        std::printf("%s\n", qPrintable(reply->trimmed()));
        // After a file upload, the status is not read again.
        if (!algorithmFile.isEmpty())
            return kDone;
        // As after Upload Selected: the status again, showing the algorithm the pedal now holds.
        const std::optional<StatusBlock> after = command.status();
        if (!after)
            return kFailed;
        std::printf("Algorithm: %s\n", qPrintable(after->algorithmText()));
        return kDone;
    }
    if (presetSave) {
        const std::optional<StatusBlock> block = command.status();
        if (!block)
            return kFailed;
        // The path is given the preset extension, and that full path is what gets printed.
        const QString path = PresetFile::withExtension(arguments.at(2));
        if (!PresetFile::write(path, block->sound.words(), &why))
            return command.fail(PresetFile::kSaveError + why);
        std::printf("%s\n", qPrintable(PresetFile::kSaved + path));
        return kDone;
    }

    // Only store, set and preset load reach this point, and all of them need a writable status.
    const std::optional<StatusBlock> block = command.writableStatus();
    if (!block)
        return kFailed;
    if (store) {
        if (!session.storeParameters(*block, &why))
            return command.fail(why);
        std::printf("Parameters stored.\n");
        return kDone;
    }
    // A preset load replaces every word. A set changes only the parsed word of statusWord.
    Sound target = block->sound;
    if (presetLoad)
        target = Sound(preset.words);
    else
        target.setWord(statusWord, word);
    // writesTo gives the writes that take the pedal's sound to target. send checks them by reading
    // the pedal back.
    const int result = command.send(block->sound.writesTo(target), target);
    // A successful set prints nothing, and a successful preset load names its file.
    if (result == kDone && presetLoad)
        std::printf("%s\n", qPrintable(PresetFile::kLoaded + arguments.at(2)));
    return result;
}
