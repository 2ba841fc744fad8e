/*
 * Tests the brumo-cli program as a separate process, against brumo-pedal-sim on a pseudo-terminal
 * or the CLI's --simulated-pedal option, with both programs found through BRUMO_CLI and
 * BRUMO_PEDAL_SIM. The StatusBlock and Sound tests run in-process, and init skips the rest when
 * either variable is unset. The simulator's command log, cut down by operation and
 * withoutStatusRequests, is compared with what a LinkedEditor's windows send for the same action.
 * Other tests check exit codes (1 for refusals, 2 for usage errors), standard output and error,
 * the files written and the libraries linked.
 */
#include "algorithms/ResourceLoader.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "diagnostics/EepromTools.h"
#include "firmware/FirmwareImage.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"
#include "platform/Wait.h"
#include "presets/PresetFile.h"
#include "session/Sound.h"
#include "session/StatusBlock.h"
#include "sim/SimulatedBootloader.h"
#include "sim/SimulatedPedal.h"
#include "support/EditorHarness.h"
#include "support/FullDisk.h"

#include <QAction>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using PT = ParameterTable;

namespace {

// brumo-pedal-sim on a pseudo-terminal, for as long as the object lives.
struct PedalProgram {
    QProcess process;
    QString path;
    // Holds the command log and is removed with the object, after the destructor has stopped the
    // simulator.
    QTemporaryDir folder;

    // Starts the simulator with the options plus a command log in folder, and takes the first line
    // it prints as the pseudo-terminal path. Fails if it does not start, prints nothing within 5
    // seconds, or prints a path not under /dev/.
    bool start(const QStringList &arguments = {})
    {
        process.start(qEnvironmentVariable("BRUMO_PEDAL_SIM"),
            arguments + QStringList { "--command-log", folder.filePath("commands") });
        if (!process.waitForStarted() || !process.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return path.startsWith(QLatin1String("/dev/"));
    }
    // Closes the simulator's standard input and waits up to 5 seconds before killing it. Returns
    // at once if it has already ended, so commandLog and the destructor can both call it.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
    // Ends the simulator and returns what its pedal took: the commands, one a line in
    // hexadecimal, and last the line "bootloader " with the bytes its bootloader received.
    QStringList commandLog()
    {
        stop();
        QFile log(folder.filePath("commands"));
        // An unreadable log gives an empty list, which fails any comparison with expected lines.
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(log.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    ~PedalProgram() { stop(); }
};

// A pedal's command log in the form brumo-pedal-sim writes it.
QStringList commandLines(const SimulatedPedal &pedal)
{
    QStringList lines;
    // Uppercase hexadecimal, so lines from an in-process pedal compare equal with the simulator
    // program's log.
    for (const QByteArray &command : pedal.commandLog())
        lines.append(QString::fromLatin1(command.toHex().toUpper()));
    // The bootloader line is always added, even when its bytes are empty and it reads "bootloader
    // ".
    lines.append(QStringLiteral("bootloader ")
        + QString::fromLatin1(pedal.bootloaderBytes().toHex().toUpper()));
    return lines;
}

QStringList withoutStatusRequests(QStringList lines)
{
    // "0200" lines are status requests; every one is dropped, wherever it appears.
    lines.removeAll(QStringLiteral("0200"));
    return lines;
}

// The commands of one operation, from a log that may begin with status requests: up to the
// status request that follows it (after which the editor's effect window echoes the state the
// pedal reports), and the bootloader's bytes.
QStringList operation(QStringList lines)
{
    // The bootloader line is set aside first so the cut below cannot drop it. For 0200, 0200, A,
    // B, 0200, C and the bootloader line, the result is A, B and the bootloader line.
    const QString bootloader = lines.isEmpty() ? QString() : lines.takeLast();
    while (!lines.isEmpty() && lines.first() == QLatin1String("0200"))
        lines.removeFirst();
    const qsizetype status = lines.indexOf(QStringLiteral("0200"));
    if (status >= 0)
        lines.resize(status);
    return lines << bootloader;
}

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs brumo-cli, waiting up to 30 seconds; on timeout it is killed and the Run keeps exitCode -1
// and empty output. A crash also gives -1, so only a normal exit reports its code.
Run cli(const QStringList &arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("BRUMO_CLI"), arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString hex8(quint32 word)
{
    // Eight uppercase hexadecimal digits with leading zeros: 0x2AE000 gives 002AE000, the form the
    // CLI prints.
    return QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0')).toUpper();
}

// A sound every control could send, unlike the simulated pedal's own in every word. The
// stepped dials hold step indices, as the pedal reports them.
const PresetFile::Words kChosenWords { 0x100000, 0x200000, 0x300000, 0x000000, 0x600000, 7, 3,
    0x7FE000, 1, 4, 0x500000, 0x455558, 0x002000, 1, 1, 0x010000, 1, 1, 0x030000 };

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void statusBlockReadsEveryField();
    void statusBlockNeedsAWholeBlock();
    void writesToSendsOnlyWhatDiffers_data();
    void writesToSendsOnlyWhatDiffers();
    void writesFollowTheEffectWindowsOrder();
    void statusOnPseudoTerminal();
    void statusOnSimulatedPedal();
    void setThenGet_data();
    void setThenGet();
    void refusedSetSendsNothing();
    void presetRoundTrip();
    void backupAndRestoreOnPseudoTerminal();
    void usageErrorsExitTwo_data();
    void usageErrorsExitTwo();
    void linksNoWindowLibrary();
    void sendsWhatTheWindowsSend_data();
    void sendsWhatTheWindowsSend();
    void refusesAsTheEditorDoes_data();
    void refusesAsTheEditorDoes();
    void pedalLeftInItsBootloaderIsUpgraded_data();
    void pedalLeftInItsBootloaderIsUpgraded();
    void eepromDumpOnFullDiskKeepsTheOldFile();
    void progressBarOnlyOnATerminal();
};

void TestCli::init()
{
    // init runs before every test. The two StatusBlock tests and every test whose name starts with
    // "writes" run in-process; all others need both programs and are skipped when either variable
    // is unset.
    const char *needs = QTest::currentTestFunction();
    const bool program = QByteArray(needs) != "statusBlockReadsEveryField"
        && QByteArray(needs) != "statusBlockNeedsAWholeBlock"
        && !QByteArray(needs).startsWith("writes");
    if (program
        && (qEnvironmentVariableIsEmpty("BRUMO_CLI")
            || qEnvironmentVariableIsEmpty("BRUMO_PEDAL_SIM")))
        QSKIP("Set BRUMO_CLI and BRUMO_PEDAL_SIM to the brumo-cli and brumo-pedal-sim programs");
}

void TestCli::statusBlockReadsEveryField()
{
    SimulatedPedal pedal;
    pedal.setFirmwareVersion(11);
    pedal.setAlgorithmVersion(1307);
    pedal.setEffectNumber(42);
    QByteArray eeprom = pedal.eeprom();
    // put writes one byte into the copy at an EEPROM offset; setEeprom installs the whole copy
    // afterwards.
    auto put = [&eeprom](int offset, quint8 value) { eeprom[offset] = char(value); };
    put(SimulatedPedal::kEeFootswitchMode, 3);
    put(SimulatedPedal::kEeTuning, 6);
    // -5 is stored as the byte 251 and must be decoded back as a signed value.
    put(SimulatedPedal::kEeSemitones, quint8(-5));
    const quint8 flags[] = { 1, 0, 1, 0, 1 };
    // Each address is stored high byte first in two bytes per slot; values such as 0x00FF and
    // 0xFF00 make a swapped order visible.
    const quint16 addresses[] = { 0x1234, 0xABCD, 0x00FF, 0xFF00, 0xFFFE };
    for (int slot = 0; slot < 5; ++slot) {
        put(SimulatedPedal::kEeAssignedFlags + slot, flags[slot]);
        put(SimulatedPedal::kEeAssignedAddresses + 2 * slot, quint8(addresses[slot] >> 8));
        put(SimulatedPedal::kEeAssignedAddresses + 2 * slot + 1, quint8(addresses[slot]));
    }
    put(SimulatedPedal::kEeStoreBypass, 1);
    put(SimulatedPedal::kEeInstrument, 0x22);
    put(SimulatedPedal::kEeMidiChannel, 9);
    pedal.setEeprom(eeprom);
    pedal.receive(QByteArray::fromHex("0D01"));
    // Four different bytes in every word, different from word to word: a word read at the
    // wrong offset or in the wrong byte order shows.
    for (int k = 0; k < PT::kCount; ++k)
        pedal.setParameterWord(k, 0x01020304u + 0x11111111u * quint32(k) % 0x7F000000u);

    const std::optional<StatusBlock> block = StatusBlock::decode(pedal.statusValues());
    QVERIFY(block);
    QCOMPARE(block->firmware, 11);
    QCOMPARE(block->firmwareText(), QStringLiteral("11"));
    QCOMPARE(block->algorithmText(), QStringLiteral("1307"));
    QCOMPARE(block->algorithmVersion(), std::optional<int>(1307));
    QCOMPARE(block->effectText(), QStringLiteral("42"));
    QCOMPARE(block->effectNumber(), std::optional<int>(42));
    QCOMPARE(block->footswitchMode, 3);
    QCOMPARE(block->tuning, 6);
    QCOMPARE(block->semitones, -5);
    for (int slot = 0; slot < 5; ++slot) {
        QCOMPARE(block->assigned[std::size_t(slot)], flags[slot] != 0);
        QCOMPARE(block->assignedAddresses[std::size_t(slot)], addresses[slot]);
    }
    QCOMPARE(block->bypass, 1);
    QCOMPARE(block->storeBypass, 1);
    QCOMPARE(block->instrumentRange, 0x22);
    QCOMPARE(block->midiChannel, 9);
    for (int k = 0; k < PT::kCount; ++k)
        QCOMPARE(hex8(block->sound.word(k)), hex8(pedal.parameterWord(k)));
}

void TestCli::statusBlockNeedsAWholeBlock()
{
    SimulatedPedal pedal;
    QVERIFY(StatusBlock::decode(pedal.statusValues()));
    // One byte short and decoding gives no block at all.
    QVERIFY(!StatusBlock::decode(pedal.statusValues().chopped(1)));
    // Hexadecimal letters are no binary-coded decimal: no version is read from them.
    pedal.setAlgorithmVersion(0);
    QByteArray values = pedal.statusValues();
    // 0x1A has a nibble above 9, so the algorithm number reads as no version rather than a wrong
    // one.
    values[StatusBlock::kAlgorithm + 1] = char(0x1A);
    QCOMPARE(StatusBlock::decode(values)->algorithmVersion(), std::nullopt);
}

void TestCli::writesToSendsOnlyWhatDiffers_data()
{
    // Each row changes one word from from to to and gives whether a write is expected and the word
    // it must carry. Stepped parameters send a step through DialMapping::StepToDialWord; Range
    // given 0x400000 sends it unchanged, and a parameter without steps sends a small word as it
    // is.
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<quint32>("from");
    QTest::addColumn<quint32>("to");
    QTest::addColumn<bool>("written");
    QTest::addColumn<quint32>("sent");

    QTest::newRow("same word") << int(PT::Dry) << 0x400000u << 0x400000u << false << 0u;
    QTest::newRow("dial") << int(PT::Dry) << 0x400000u << 0x2AE000u << true << 0x2AE000u;
    QTest::newRow("switch") << int(PT::Wave) << 0x400000u << 0x600000u << true << 0x600000u;
    QTest::newRow("low pass step") << int(PT::LowPass) << 0u << 5u << true
                                   << DialMapping::StepToDialWord(5, DialMapping::kLowPassSteps);
    QTest::newRow("high pass step 0")
        << int(PT::HighPass) << 3u << 0u << true << DialMapping::StepToDialWord(0, 16);
    QTest::newRow("range last step")
        << int(PT::Range) << 0u << 22u << true << DialMapping::StepToDialWord(22, 22);
    QTest::newRow("range dial word") << int(PT::Range) << 0u << 0x400000u << true << 0x400000u;
    QTest::newRow("not stepped small word") << int(PT::InputLevel) << 0u << 5u << true << 5u;
}

void TestCli::writesToSendsOnlyWhatDiffers()
{
    QFETCH(int, statusWord);
    QFETCH(quint32, from);
    QFETCH(quint32, to);
    QFETCH(bool, written);
    QFETCH(quint32, sent);
    Sound before;
    // Every other word holds its own index, so only the chosen word can differ between the two
    // sounds.
    for (int k = 0; k < Sound::kWords; ++k)
        before.setWord(k, quint32(k));
    before.setWord(statusWord, from);
    Sound after = before;
    after.setWord(statusWord, to);
    // Equal sounds must produce no write; a changed word exactly one, for that status word.
    QCOMPARE(before == after, !written);
    const QList<Sound::Write> writes = before.writesTo(after);
    if (!written) {
        QVERIFY(writes.isEmpty());
        return;
    }
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes.first().statusWord, statusWord);
    QCOMPARE(hex8(writes.first().word), hex8(sent));
}

void TestCli::writesFollowTheEffectWindowsOrder()
{
    const Sound empty;
    const Sound chosen(kChosenWords);
    // From a default Sound to kChosenWords every changed word is written, in the effect window's
    // order.
    const QList<Sound::Write> writes = empty.writesTo(chosen);
    // Only -2 Oct holds 0 in both: it is left out.
    QList<int> order;
    for (const Sound::Write &write : writes)
        order.append(write.statusWord);
    QCOMPARE(order,
        (QList<int> { PT::Dry, PT::SubMix, PT::Minus1Oct, PT::Wave, PT::LowPass, PT::HighPass,
            PT::FirstHarmonic, PT::Split, PT::Range, PT::InputLevel, PT::WaveClip,
            PT::FirstHarmonicPitch, PT::DominantNotesCut, PT::HighNotesCut, PT::DryHPF,
            PT::LimitRangeUP, PT::NoiseGateStatus, PT::NoiseGateThreshold }));
}

void TestCli::statusOnPseudoTerminal()
{
    // A fresh simulator's status as JSON and as text; every parameter must equal a fresh
    // in-process SimulatedPedal's, so both pedals start alike.
    PedalProgram pedal;
    QVERIFY(pedal.start());
    const Run json = cli({ "--port", pedal.path, "status", "--json" });
    QCOMPARE(json.exitCode, 0);
    QJsonParseError error;
    const QJsonObject status = QJsonDocument::fromJson(json.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(status.value("firmware").toInt(), SimulatedPedal::kDefaultFirmware);
    QCOMPARE(status.value("algorithm").toString(), QStringLiteral("0013"));
    QCOMPARE(status.value("effect").toString(), QStringLiteral("00"));
    QCOMPARE(status.value("assignments").toArray().size(), 5);
    const QJsonObject parameters = status.value("parameters").toObject();
    QCOMPARE(parameters.size(), PT::kCount);
    const SimulatedPedal fresh;
    for (int k = 0; k < PT::kCount; ++k)
        QCOMPARE(parameters.value(PT::nameOf(k)).toString(), hex8(fresh.parameterWord(k)));

    const Run text = cli({ "--port", pedal.path, "status" });
    QCOMPARE(text.exitCode, 0);
    // QVERIFY2 shows the whole output when a line is missing.
    QVERIFY2(text.out.contains("Firmware: 12\n"), text.out);
    QVERIFY2(text.out.contains("Algorithm: 0013\n"), text.out);
    QVERIFY2(text.out.contains("Noise Gate Threshold: "
                 + hex8(fresh.parameterWord(PT::NoiseGateThreshold)).toLatin1() + "\n"),
        text.out);
}

void TestCli::statusOnSimulatedPedal()
{
    // --simulated-pedal needs no pseudo-terminal; ports lists that pedal with a tab between its
    // name and serial number.
    const Run run = cli({ "--simulated-pedal", "status", "--json" });
    QCOMPARE(run.exitCode, 0);
    const QJsonObject status = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(status.value("algorithm").toString(), QStringLiteral("0013"));
    QCOMPARE(status.value("parameters").toObject().size(), PT::kCount);

    // Within one run the write is read back: a word the pedal did not take fails the set.
    const Run set = cli({ "--simulated-pedal", "set", "Low Pass", "9" });
    QCOMPARE(set.exitCode, 0);
    QCOMPARE(set.err, QByteArray());

    const Run ports = cli({ "--simulated-pedal", "ports" });
    QCOMPARE(ports.exitCode, 0);
    QCOMPARE(ports.out, QByteArray("Brumo MK3 (simulated)\tSIMBRUMO0001\n"));
}

void TestCli::setThenGet_data()
{
    // word is what set is given, held what get prints. Words are read as hexadecimal, with or
    // without 0x, so Range 15 is step 0x15 = 21; get prints the step the pedal holds, not the dial
    // word sent.
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("held");

    QTest::newRow("dial") << "Dry"
                          << "2AE000"
                          << "002AE000";
    QTest::newRow("assignable dial") << "Noise Gate Threshold"
                                     << "0x7FE000"
                                     << "007FE000";
    QTest::newRow("switch") << "Wave"
                            << "00600000"
                            << "00600000";
    QTest::newRow("note cut") << "High Notes Cut"
                              << "1"
                              << "00000001";
    QTest::newRow("pitch") << "1st Harmonic Pitch"
                           << "455558"
                           << "00455558";
    // A step goes out as its dial word; the step itself would come back as step 0.
    QTest::newRow("low pass step") << "Low Pass"
                                   << "5"
                                   << "00000005";
    QTest::newRow("range step") << "Range"
                                << "15"
                                << "00000015";
}

void TestCli::setThenGet()
{
    QFETCH(QString, parameter);
    QFETCH(QString, word);
    QFETCH(QString, held);
    // Each row gets its own simulator, so earlier rows cannot change what get reads.
    PedalProgram pedal;
    QVERIFY(pedal.start());
    const Run set = cli({ "--port", pedal.path, "set", parameter, word });
    QVERIFY2(set.exitCode == 0, set.err);
    const Run get = cli({ "--port", pedal.path, "get", parameter });
    QCOMPARE(get.exitCode, 0);
    QCOMPARE(QString::fromLatin1(get.out), held + QLatin1Char('\n'));
}

void TestCli::refusedSetSendsNothing()
{
    PedalProgram pedal;
    QVERIFY(pedal.start());
    const Run before = cli({ "--port", pedal.path, "status", "--json" });
    QCOMPARE(before.exitCode, 0);
    // 00500000 is a word the Wave switch never sends, and 800000 lies beyond the Dry dial; both
    // are refused with exit code 1.
    const Run wave = cli({ "--port", pedal.path, "set", "Wave", "00500000" });
    QCOMPARE(wave.exitCode, 1);
    QVERIFY2(wave.err.contains("never sends"), wave.err);
    const Run dial = cli({ "--port", pedal.path, "set", "Dry", "800000" });
    QCOMPARE(dial.exitCode, 1);
    QVERIFY2(dial.err.contains("beyond the Dry dial"), dial.err);
    const Run after = cli({ "--port", pedal.path, "status", "--json" });
    QCOMPARE(after.exitCode, 0);
    // The status, every word included, is identical byte for byte, so neither refused set reached
    // the pedal.
    QCOMPARE(after.out, before.out);
}

void TestCli::presetRoundTrip()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath("chosen.txt");
    QString error;
    QVERIFY2(PresetFile::write(file, kChosenWords, &error), qPrintable(error));
    const SimulatedPedal fresh;
    // differing counts the words where the chosen sound differs from a fresh pedal, which is how
    // many writes a load should need.
    int differing = 0;
    for (int k = 0; k < PT::kCount; ++k)
        differing += fresh.parameterWord(k) != kChosenWords[std::size_t(k)];

    PedalProgram pedal;
    QVERIFY(pedal.start());
    const Run load = cli({ "--verbose", "--port", pedal.path, "preset", "load", file });
    QVERIFY2(load.exitCode == 0, load.err);
    // Only the differing words were written, each as one parameter write.
    static const QRegularExpression sent(
        QStringLiteral("^Send .*: (01[0-9A-F]{12})$"), QRegularExpression::MultilineOption);
    int writes = 0;
    for (auto it = sent.globalMatch(QString::fromLocal8Bit(load.err)); it.hasNext(); it.next())
        ++writes;
    QCOMPARE(writes, differing);

    const Run status = cli({ "--port", pedal.path, "status", "--json" });
    QCOMPARE(status.exitCode, 0);
    const QJsonObject parameters
        = QJsonDocument::fromJson(status.out).object().value("parameters").toObject();
    for (int k = 0; k < PT::kCount; ++k)
        QCOMPARE(parameters.value(PT::nameOf(k)).toString(), hex8(kChosenWords[std::size_t(k)]));

    // Saved again, the file holds the same words; a second load finds nothing to send.
    const QString again = folder.filePath("again");
    const Run save = cli({ "--port", pedal.path, "preset", "save", again });
    QVERIFY2(save.exitCode == 0, save.err);
    // save adds the .txt suffix to the name it is given.
    const PresetFile::Parsed saved = PresetFile::read(again + ".txt");
    QVERIFY2(saved.ok, qPrintable(saved.error));
    QCOMPARE(saved.words, kChosenWords);
    const Run reload = cli({ "--verbose", "--port", pedal.path, "preset", "load", file });
    QCOMPARE(reload.exitCode, 0);
    // The pedal already holds the file's words, so the second load sends no parameter write.
    QVERIFY(!sent.match(QString::fromLocal8Bit(reload.err)).hasMatch());

    // A file that is no preset is refused before the pedal is linked.
    QFile bad(folder.filePath("bad.txt"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Words separated only by carriage returns are not accepted as a preset file.
    bad.write("00400000\r00500000\r");
    bad.close();
    const Run refused = cli({ "--port", pedal.path, "preset", "load", bad.fileName() });
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.startsWith("brumo-cli: Error loading file: "), refused.err);
}

void TestCli::backupAndRestoreOnPseudoTerminal()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    PedalProgram pedal;
    QVERIFY(pedal.start());
    const Run set = cli({ "--port", pedal.path, "set", "Dry", "100000" });
    QVERIFY2(set.exitCode == 0, set.err);
    const Run backup = cli({ "--port", pedal.path, "backup", folder.path() });
    QVERIFY2(backup.exitCode == 0, backup.err);
    // The folder's path alone on standard output.
    const QString made = QString::fromLocal8Bit(backup.out).trimmed();
    // A date and time, then the firmware version, 12 for the simulator's default pedal.
    static const QRegularExpression name(QStringLiteral(
        "/Backup/\\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2} firmware 12$"));
    QVERIFY2(name.match(made).hasMatch() && made.startsWith(folder.path()), qPrintable(made));
    // The EEPROM image in the backup is 16384 bytes.
    QCOMPARE(QFileInfo(QDir(made).filePath("eeprom.bin")).size(), 16384);

    // Changed after the backup, so the restore has something to undo.
    QVERIFY(cli({ "--port", pedal.path, "set", "Dry", "200000" }).exitCode == 0);
    const Run restore = cli({ "--port", pedal.path, "restore", made });
    QVERIFY2(restore.exitCode == 0, restore.err);
    const Run get = cli({ "--port", pedal.path, "get", "Dry" });
    QCOMPARE(get.out, QByteArray("00100000\n"));

    // A folder that is no whole backup is refused before the pedal is linked.
    QVERIFY(QFile::remove(QDir(made).filePath("settings.txt")));
    // /dev/null as the port: the refusal must come from checking the folder, before any pedal is
    // opened.
    const Run refused = cli({ "--port", "/dev/null", "restore", made });
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains("settings.txt is missing"), refused.err);
    QCOMPARE(refused.out, QByteArray());
}

void TestCli::usageErrorsExitTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList {};
    QTest::newRow("unknown command") << QStringList { "play" };
    QTest::newRow("unknown option") << QStringList { "--loud", "status" };
    QTest::newRow("port without path") << QStringList { "--port" };
    QTest::newRow("two pedals") << QStringList { "--port", "/dev/null", "--simulated-pedal",
        "status" };
    QTest::newRow("get without parameter") << QStringList { "--simulated-pedal", "get" };
    QTest::newRow("unknown parameter") << QStringList { "--simulated-pedal", "get", "Volume" };
    QTest::newRow("set without word") << QStringList { "--simulated-pedal", "set", "Dry" };
    QTest::newRow("word not hex") << QStringList { "--simulated-pedal", "set", "Dry", "12G" };
    QTest::newRow("word too long")
        << QStringList { "--simulated-pedal", "set", "Dry", "000000001" };
    QTest::newRow("preset without file") << QStringList { "--simulated-pedal", "preset", "load" };
    QTest::newRow("status extra") << QStringList { "--simulated-pedal", "status", "--xml" };
    QTest::newRow("store extra") << QStringList { "--simulated-pedal", "store", "now" };
    QTest::newRow("tuning without upload") << QStringList { "--simulated-pedal", "tuning" };
    QTest::newRow("eeprom dump without file")
        << QStringList { "--simulated-pedal", "eeprom", "dump" };
    QTest::newRow("algorithm upload without name")
        << QStringList { "--simulated-pedal", "algorithm", "upload" };
    QTest::newRow("backup without folder") << QStringList { "--simulated-pedal", "backup" };
    QTest::newRow("restore two folders")
        << QStringList { "--simulated-pedal", "restore", "a", "b" };
    QTest::newRow("firmware two choices")
        << QStringList { "--simulated-pedal", "firmware", "upgrade", "12", "11" };
    QTest::newRow("firmware unknown option")
        << QStringList { "--simulated-pedal", "firmware", "upgrade", "--verify" };
}

// Every usage error exits 2, with the message and usage on standard error and nothing on standard
// output.
void TestCli::usageErrorsExitTwo()
{
    QFETCH(QStringList, arguments);
    const Run run = cli(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("brumo-cli: "), run.err);
    QVERIFY2(run.err.contains("\nusage: brumo-cli"), run.err);
    QCOMPARE(run.out, QByteArray());
}

void TestCli::linksNoWindowLibrary()
{
    // ldd lists the shared libraries; the CLI must link Qt Core but neither Qt Widgets nor Qt Gui.
    // Skipped where ldd cannot start.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), { qEnvironmentVariable("BRUMO_CLI") });
    if (!ldd.waitForStarted())
        QSKIP("ldd is not available");
    QVERIFY(ldd.waitForFinished());
    const QByteArray libraries = ldd.readAllStandardOutput();
    QVERIFY2(libraries.contains("libQt6Core"), libraries);
    QVERIFY2(!libraries.contains("libQt6Widgets"), libraries);
    QVERIFY2(!libraries.contains("libQt6Gui"), libraries);
}

using WindowAction = std::function<void(LinkedEditor &, const QString &file)>;
// Registers WindowAction so a QTest data column can hold it.
Q_DECLARE_METATYPE(WindowAction)

namespace {

// An algorithm file: the carried image of algorithm 12, as raw bytes.
QByteArray algorithmFileBytes()
{
    QFile image(QStringLiteral(":/algorithms/BRUMO_MK3_0012.hex"));
    if (!image.open(QIODevice::ReadOnly))
        return {};
    // The resource holds hexadecimal text; fromHex turns it into the raw bytes. An unreadable
    // resource gives an empty array.
    return QByteArray::fromHex(image.readAll().trimmed());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TestCli::sendsWhatTheWindowsSend_data()
{
    // Each row pairs CLI arguments with the window action that should send the same commands;
    // %FILE% and %OUT% become paths in the test's folder.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<WindowAction>("action");

    QTest::newRow("store") << QStringList { "store" }
                           << WindowAction([](LinkedEditor &e, const QString &) {
                                  e.main().btnSaveParameters->click();
                              });
    QTest::newRow("tuning upload")
        << QStringList { "tuning", "upload" } << WindowAction([](LinkedEditor &e, const QString &) {
               e.main().menuUploadTuningsData->trigger();
           });
    QTest::newRow("eeprom dump") << QStringList { "eeprom", "dump",
        "%OUT%" } << WindowAction([](LinkedEditor &e, const QString &) {
        e.editor.app->console().findChild<QPushButton *>("btnReadEEPROM")->click();
    });
    QTest::newRow("algorithm by name")
        << QStringList { "algorithm", "upload", "Brumo MK3 0013" }
        << WindowAction([](LinkedEditor &e, const QString &) { e.main().btnUpload->click(); });
    QTest::newRow("algorithm file") << QStringList { "algorithm", "upload", "%FILE%" }
                                    << WindowAction([](LinkedEditor &e, const QString &file) {
                                           e.editor.dialogs.queueFileName(file);
                                           e.main().menuLoadAlgorithmFromFile->trigger();
                                       });
    // Builds both firmware rows, differing only in the read-back box: ticked for the plain
    // upgrade, cleared for --no-verify.
    const auto upgrade = [](bool readBack) {
        return WindowAction([readBack](LinkedEditor &e, const QString &) {
            // Upgrade mode is switched on before the firmware window is opened and its button
            // clicked.
            e.main().menuFirmwareUpgradeMode->trigger();
            e.main().menuStartFirmwareUpgrade->trigger();
            TformFirmwareUpgrade &window = e.editor.app->firmwareWindow();
            window.chkReadBack->setChecked(readBack);
            window.btnUpgradeFirmware->click();
        });
    };
    QTest::newRow("firmware upgrade") << QStringList { "firmware", "upgrade" } << upgrade(true);
    QTest::newRow("firmware 12, no verify")
        << QStringList { "firmware", "upgrade", "12", "--no-verify" } << upgrade(false);
}

void TestCli::sendsWhatTheWindowsSend()
{
    QFETCH(QStringList, arguments);
    QFETCH(WindowAction, action);
    QTemporaryDir folder;
    const QString file = folder.filePath("algorithm.dat");
    // The algorithm file is written before either side runs, since both may read it.
    QVERIFY(writeFile(file, algorithmFileBytes()));
    const QString out = folder.filePath("eeprom.txt");

    LinkedEditor e;
    // Every question answers Yes, so no dialog halts the action.
    e.editor.dialogs.setDefaultAnswer(Dialogs::Answer::Yes);
    QVERIFY(e.startLinked());
    action(e, file);
    // The editor's commands for the action, up to the next status request, plus its bootloader
    // line.
    QStringList window = operation(commandLines(e.pedal()));
    // Before the upgrade the editor backs the pedal up (its status request is skipped above);
    // the command-line tool leaves that to its backup command.
    if (QString::fromLatin1(QTest::currentDataTag()).startsWith(QLatin1String("firmware"))) {
        QVERIFY(!window.isEmpty());
        QCOMPARE(window.takeFirst(), EepromTools::readText(EepromTools::kDefaultAddress));
    }
    // The action sent something of its own.
    QVERIFY2(window.size() > 1, qPrintable(window.join(' ')));

    PedalProgram pedal;
    QVERIFY(pedal.start());
    // replaceInStrings changes the list in place and returns it, so the two calls chain.
    arguments.replaceInStrings("%FILE%", file).replaceInStrings("%OUT%", out);
    const Run run = cli(QStringList { "--port", pedal.path } + arguments);
    QVERIFY2(run.exitCode == 0, run.err);
    // commandLog ends the simulator first, so its log is complete when read.
    const QStringList line = operation(pedal.commandLog());
    QCOMPARE(line, window);

    if (QTest::currentDataTag() == QLatin1String("eeprom dump")) {
        // The file holds the lines the console logs, one per byte of the pedal's EEPROM.
        QFile saved(out);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The final newline leaves an empty string after split, hence one more line than EEPROM
        // bytes.
        const QStringList lines = QString::fromLatin1(saved.readAll()).split('\n');
        const QByteArray eeprom = SimulatedPedal().eeprom();
        QCOMPARE(lines.size(), eeprom.size() + 1);
        QCOMPARE(lines.last(), QString());
        const QStringList logged = e.editor.log();
        for (int i = 0; i < eeprom.size(); ++i) {
            // Each line is the byte's index in decimal and its value as two uppercase hex digits,
            // such as 10: 0A.
            const QString expected = QStringLiteral("%1: %2")
                                         .arg(i)
                                         .arg(quint8(eeprom.at(i)), 2, 16, QLatin1Char('0'))
                                         .toUpper();
            QCOMPARE(lines.at(i), expected);
        }
        // The first and last lines also appear in the editor's console log.
        QVERIFY(logged.contains(lines.at(0)) && logged.contains(lines.at(eeprom.size() - 1)));
    }
}

void TestCli::refusesAsTheEditorDoes_data()
{
    // message is text standard error must contain; sent lists the commands the pedal may receive
    // besides status requests. %DIR% becomes the test's folder, where the oversized and unnamed
    // files are made.
    QTest::addColumn<QStringList>("pedalOptions"); // no pedal at all when it holds "none"
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("sent"); // besides status requests

    const QStringList none { "none" };
    const QString oldFirmware
        = "brumo-cli: A firmware upgrade is required. Upgrade to Firmware 12\n";
    QTest::newRow("no pedal") << none << QStringList { "store" } << "The pedal could not be opened."
                              << QStringList {};
    QTest::newRow("no pedal to upgrade") << none << QStringList { "firmware", "upgrade" }
                                         << "The pedal could not be opened." << QStringList {};
    QTest::newRow("store, old firmware")
        << QStringList { "--firmware", "11" } << QStringList { "store" } << oldFirmware
        << QStringList {};
    QTest::newRow("store, old algorithm")
        << QStringList { "--algorithm", "12" } << QStringList { "store" }
        << "brumo-cli: Upload the latest version of Brumo MK3 algorithm:\nUpload Brumo MK3 0013\n"
        << QStringList {};
    QTest::newRow("tuning, old firmware")
        << QStringList { "--firmware", "11" } << QStringList { "tuning", "upload" } << oldFirmware
        << QStringList {};
    QTest::newRow("algorithm, old firmware")
        << QStringList { "--firmware", "11" }
        << QStringList { "algorithm", "upload", "Brumo MK3 0013" } << oldFirmware << QStringList {};
    QTest::newRow("algorithm file missing")
        << QStringList {} << QStringList { "algorithm", "upload", "%DIR%/none.dat" }
        << "none.dat could not be read (" << QStringList {};
    QTest::newRow("algorithm file too large")
        << QStringList {} << QStringList { "algorithm", "upload", "%DIR%/large.dat" }
        << "holds 65537 bytes, more than the 65,536 bytes" << QStringList {};
    QTest::newRow("firmware not carried")
        << QStringList {} << QStringList { "firmware", "upgrade", "4" }
        << "brumo-cli: The firmware image Firmware_4 is not carried by this editor; nothing was "
           "sent.\n"
        << QStringList {};
    // 130049 is FirmwareImage::kMaxImageSize + 1, the size of the Firmware_13.bin made by the
    // test.
    QTest::newRow("firmware file too large")
        << QStringList {} << QStringList { "firmware", "upgrade", "%DIR%/Firmware_13.bin" }
        << "holds 130049 bytes, more than the 130048 bytes before the version record"
        << QStringList {};
    QTest::newRow("firmware file without version")
        << QStringList {} << QStringList { "firmware", "upgrade", "%DIR%/image.bin" }
        << "does not say which firmware version it holds" << QStringList {};
    QTest::newRow("firmware 8 has no upgrade command")
        << QStringList { "--firmware", "8" } << QStringList { "firmware", "upgrade" }
        << "runs firmware 8, which cannot be told to start its bootloader" << QStringList {};
    // The bootloader never answers; only the two listed commands reach the pedal before the CLI
    // gives up.
    QTest::newRow("bootloader silent")
        << QStringList { "--bootloader-fault", "sync:silence:0:-1" }
        << QStringList { "firmware", "upgrade" } << "brumo-cli: Connection to bootloader failed\n"
        << QStringList { "0D01", "9283199866386742" };
}

void TestCli::refusesAsTheEditorDoes()
{
    QFETCH(QStringList, pedalOptions);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QStringList, sent);
    QTemporaryDir folder;
    // 65537 bytes, one more than the 65,536 the message names.
    QVERIFY(writeFile(folder.filePath("large.dat"), QByteArray(65537, '\x11')));
    QVERIFY(writeFile(
        folder.filePath("Firmware_13.bin"), QByteArray(FirmwareImage::kMaxImageSize + 1, '\x22')));
    QVERIFY(writeFile(folder.filePath("image.bin"), QByteArray(1024, '\x33')));
    arguments.replaceInStrings("%DIR%", folder.path());

    PedalProgram pedal;
    const bool none = pedalOptions == QStringList { "none" };
    // With "none" no simulator starts, and the port is a path that does not exist.
    if (!none)
        QVERIFY(pedal.start(pedalOptions));
    const Run run = cli(
        QStringList { "--port", none ? folder.filePath("no-such-port") : pedal.path } + arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err);
    QCOMPARE(run.out, QByteArray());
    if (none)
        return;
    QStringList log = withoutStatusRequests(pedal.commandLog());
    // takeLast removes the bootloader line before the command lines are compared.
    const QString bootloader = log.takeLast();
    QCOMPARE(log, sent);
    // When nothing may be sent, the bootloader must have received no bytes either.
    if (sent.isEmpty())
        QCOMPARE(bootloader, QStringLiteral("bootloader "));
}

void TestCli::pedalLeftInItsBootloaderIsUpgraded_data()
{
    QTest::addColumn<bool>("halfWritten");
    QTest::newRow("SHIFT held while plugging in") << false;
    // The cable pulled in the middle of writing: the part keeps the first 100 chunks of
    // FIRMWARE_12 and erased flash after them.
    QTest::newRow("an upgrade cut half-way") << true;
}

void TestCli::pedalLeftInItsBootloaderIsUpgraded()
{
    QFETCH(bool, halfWritten);
    // As after an upgrade that did not finish, or SHIFT held while plugging in: no status.
    QTemporaryDir folder;
    // The simulator starts held in its bootloader with firmware 8, so no status arrives; the CLI
    // must find the bootloader and install 12.
    QStringList arguments { "--bootloader", "--firmware", "8" };
    if (halfWritten) {
        QByteArray flash(SimulatedBootloader::kFlashSize, char(0xFF));
        const QByteArray image = SimulatedPedal::carriedFirmware(12);
        // Keeps the first 100 chunks of firmware 12, 25600 bytes, and leaves every byte after them
        // erased.
        flash.replace(0, 100 * 256, image.left(100 * 256));
        QVERIFY(writeFile(folder.filePath("flash.bin"), flash));
        arguments << "--flash-in" << folder.filePath("flash.bin");
    }
    PedalProgram pedal;
    QVERIFY(pedal.start(arguments));
    const Run run = cli({ "--port", pedal.path, "firmware", "upgrade", "--no-verify" });
    QVERIFY2(run.exitCode == 0, run.err);
    QVERIFY2(run.err.contains("looking for a pedal that waits in its bootloader"), run.err);
    // Standard output holds only the version the pedal reports after the upgrade.
    QCOMPARE(run.out, QByteArray("Firmware: 12\n"));
    // Nothing of the pedal's own protocol reached it but status requests.
    QStringList log = pedal.commandLog();
    // The bootloader first heard 7F, then the erase 43 BC FF 00.
    QVERIFY(log.takeLast().contains("7F43BCFF00")); // synchronised, then the global erase
    QCOMPARE(withoutStatusRequests(log), QStringList {});
}

void TestCli::eepromDumpOnFullDiskKeepsTheOldFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("eeprom.txt");
    QVERIFY(writeFile(path, "the dump before\n"));
    Run run;
    {
        // The command line inherits the limit: none of its writes can grow a file. (A serial
        // port's lock file could not be written either: the pedal is the simulated one.)
        const FullDisk full;
        run = cli({ "--simulated-pedal", "eeprom", "dump", path });
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("brumo-cli: The EEPROM dump could not be saved to " + path.toUtf8()),
        run.err);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the dump before\n"));
    // Only the old file remains: no partial or temporary file is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList { "eeprom.txt" });
}

void TestCli::progressBarOnlyOnATerminal()
{
    // Standard error on a pseudo-terminal of the test's own, read from its master side.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // A pseudo-terminal of the test's own; the child's standard error will be its slave side.
    QVERIFY(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0);
    const QByteArray slavePath = ptsname(master);
    QProcess process;
    // Runs in the child before brumo-cli starts: opens the slave side and puts it on standard
    // error, so the program sees a terminal.
    process.setChildProcessModifier([slavePath] {
        const int slave = ::open(slavePath.constData(), O_RDWR | O_NOCTTY);
        if (slave >= 0)
            ::dup2(slave, STDERR_FILENO);
    });
    QTemporaryDir folder;
    process.start(qEnvironmentVariable("BRUMO_CLI"),
        { "--simulated-pedal", "eeprom", "dump", folder.filePath("tty.txt") });
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QByteArray terminal;
    // Non-blocking, so the loop stops once everything buffered has been read instead of waiting
    // for more.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        terminal.append(buffer, n);
    ::close(master);
    QVERIFY2(terminal.contains("Reading the EEPROM ["), terminal);
    QVERIFY2(terminal.contains("] 100%"), terminal);

    // Anywhere else the text alone, once.
    const Run plain = cli({ "--simulated-pedal", "eeprom", "dump", folder.filePath("dump.txt") });
    QCOMPARE(plain.exitCode, 0);
    QVERIFY2(plain.err.contains("brumo-cli: Reading the EEPROM\n"), plain.err);
    // Neither carriage returns nor # appear, so no bar is drawn when standard error is a pipe.
    QVERIFY2(!plain.err.contains('\r') && !plain.err.contains('#'), plain.err);
}

// QTEST_MAIN gives a full application, which the window tests that click buttons and trigger menus
// need.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
