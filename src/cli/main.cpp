// brumo-cli: the pedal from the command line, on the window-free library.
#include "cli/StreamDialogs.h"
#include "fx/ParameterTable.h"
#include "fx/WordRules.h"
#include "link/CompositeBridge.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/HexText.h"
#include "presets/PresetFile.h"
#include "session/PedalSession.h"
#include "session/StatusBlock.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

namespace {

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
      "  preset load FILE          send a preset file's words that differ from the pedal's\n";

int usage(const QString &problem)
{
    std::fprintf(stderr, "brumo-cli: %s\n%s", qPrintable(problem), kUsageText);
    return kUsage;
}


struct Options {
    QStringList ports;
    bool simulated = false;
    bool verbose = false;
    bool json = false;
    QStringList command;
};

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
    for (int k = 0; k < Sound::kWords; ++k)
        parameters.insert(ParameterTable::nameOf(k), hexText(block.sound.word(k), 8));
    QJsonArray assignments;
    for (int slot = 0; slot < StatusBlock::kAssignSlots; ++slot) {
        assignments.append(QJsonObject {
            { QStringLiteral("assigned"), block.assigned[std::size_t(slot)] },
            { QStringLiteral("address"), hexText(block.assignedAddresses[std::size_t(slot)], 4) } });
    }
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

// Runs one command on a linked session.
class Command {
public:
    explicit Command(PedalSession &session) : m_session(session) { }

    int fail(const QString &why)
    {
        std::fprintf(stderr, "brumo-cli: %s\n", qPrintable(why));
        return kFailed;
    }

    std::optional<StatusBlock> status()
    {
        QString why;
        std::optional<StatusBlock> block = m_session.readStatus(&why);
        if (!block)
            fail(why);
        return block;
    }

    // Sends the writes and reads the pedal back: every write is checked.
    int send(const QList<Sound::Write> &writes, const Sound &target)
    {
        for (const Sound::Write &write : writes) {
            if (!m_session.write(write))
                return fail(QStringLiteral("Writing %1 failed.")
                                .arg(ParameterTable::nameOf(write.statusWord)));
        }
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
        return kDone;
    }

    // The status, after checking that parameters can be written to this pedal.
    std::optional<StatusBlock> writableStatus()
    {
        std::optional<StatusBlock> block = status();
        if (!block)
            return block;
        QString why;
        if (!m_session.prepareParameters(*block, &why)) {
            fail(why);
            return std::nullopt;
        }
        return block;
    }

private:
    PedalSession &m_session;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brumo-cli"));

    Options options;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    while (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--port")) {
            if (arguments.isEmpty())
                return usage(QStringLiteral("--port needs a PATH"));
            options.ports.append(arguments.takeFirst());
        } else if (option == QLatin1String("--simulated-pedal")) {
            options.simulated = true;
        } else if (option == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (option == QLatin1String("--help")) {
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
    if (arguments.first() == QLatin1String("status") && arguments.size() == 2
        && arguments.at(1) == QLatin1String("--json")) {
        options.json = true;
        arguments.removeLast();
    }
    options.command = arguments;
    const QString name = arguments.first();
    const auto is = [&](const char *command, qsizetype count) {
        return name == QLatin1String(command) && arguments.size() == count;
    };
    const bool presetSave = is("preset", 3) && arguments.at(1) == QLatin1String("save");
    const bool presetLoad = is("preset", 3) && arguments.at(1) == QLatin1String("load");
    if (!is("ports", 1) && !is("status", 1) && !is("get", 2) && !is("set", 3) && !presetSave
        && !presetLoad)
        return usage(QStringLiteral("unknown command or wrong arguments: %1")
                         .arg(arguments.join(QLatin1Char(' '))));

    // Everything that can be refused without the pedal is refused before a byte is sent.
    int statusWord = -1;
    quint32 word = 0;
    if (is("get", 2) || is("set", 3)) {
        statusWord = ParameterTable::statusWordOf(arguments.at(1));
        if (statusWord < 0)
            return usage(QStringLiteral("no parameter is named \"%1\"").arg(arguments.at(1)));
    }
    if (is("set", 3)) {
        const std::optional<quint32> parsed = parseWord(arguments.at(2));
        if (!parsed)
            return usage(QStringLiteral("\"%1\" is no hexadecimal word").arg(arguments.at(2)));
        word = *parsed;
        if (const QString why = Sound::problem(statusWord, word); !why.isEmpty()) {
            std::fprintf(stderr, "brumo-cli: %s was not sent: %s %s\n",
                qPrintable(ParameterTable::nameOf(statusWord)), qPrintable(hexText(word, 8)),
                qPrintable(why));
            return kFailed;
        }
    }
    PresetFile::Parsed preset;
    if (presetLoad) {
        preset = PresetFile::read(arguments.at(2));
        if (!preset.ok) {
            std::fprintf(stderr, "brumo-cli: %s\n",
                qPrintable(PresetFile::kLoadError + arguments.at(2) + QStringLiteral(": ")
                    + preset.error));
            return kFailed;
        }
    }

    StreamDialogs dialogs(stderr);
    StreamLog log(options.verbose ? stderr : nullptr);
    SerialPortBridge serialPorts(options.ports);
    SimulatedBridge simulated;
    CompositeBridge bridge;
    bridge.addBackend(options.simulated ? static_cast<FtdiBridge *>(&simulated) : &serialPorts);
    for (const QString &notice : bridge.startupNotices())
        dialogs.message(notice);
    PedalSession session(bridge, dialogs, log);
    Command command(session);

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
        std::printf("%s\n", qPrintable(hexText(block->sound.word(statusWord), 8)));
        return kDone;
    }
    if (presetSave) {
        const std::optional<StatusBlock> block = command.status();
        if (!block)
            return kFailed;
        const QString path = PresetFile::withExtension(arguments.at(2));
        if (!PresetFile::write(path, block->sound.words(), &why))
            return command.fail(PresetFile::kSaveError + why);
        std::printf("%s\n", qPrintable(PresetFile::kSaved + path));
        return kDone;
    }

    const std::optional<StatusBlock> block = command.writableStatus();
    if (!block)
        return kFailed;
    Sound target = block->sound;
    if (presetLoad)
        target = Sound(preset.words);
    else
        target.setWord(statusWord, word);
    const int result = command.send(block->sound.writesTo(target), target);
    if (result == kDone && presetLoad)
        std::printf("%s\n", qPrintable(PresetFile::kLoaded + arguments.at(2)));
    return result;
}
