// Preset files through File > Save Preset and Load Preset against the simulated pedal: the
// exact format, the round trip, and files that are not presets.
#include "app/TformMain.h"
#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"
#include "fxwindow/TformFXsettings.h"
#include "looks/RotaryDial.h"
#include "presets/PresetFile.h"
#include "support/EditorHarness.h"
#include "support/FullDisk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

using Words = PresetFile::Words;

// A sound with words between dial positions, switches, the pitch and step indices.
constexpr Words kSound = { 0x000A0000, 0x000E0000, 0x00072345, 0x7FE000, 0x600000, 3, 14, 0x18E000,
    1, 21, 0x5FE000, 0x455558, 0x123456, 1, 0, 0x7FDFFF, 1, 0, 0x000A0000 };

// Status words of the dials that the pedal reports as step indices.
constexpr int kLowPass = 5, kHighPass = 6, kRange = 9;

// Reads each of the PresetFile::kWords parameter words the simulated pedal holds now, so a test
// can compare the pedal's state against kSound or against all zeros.
Words wordsOf(const SimulatedPedal &pedal)
{
    Words words {};
    for (int k = 0; k < PresetFile::kWords; ++k)
        words[std::size_t(k)] = pedal.parameterWord(k);
    return words;
}

// Reads the editor's own record of each parameter word from its context rather than from the
// pedal. Checking this next to wordsOf shows that the editor and the pedal agree after a load.
Words recordsOf(LinkedEditor &e)
{
    Words words {};
    for (int k = 0; k < PresetFile::kWords; ++k)
        words[std::size_t(k)] = e.editor.app->context().parameters.value(k);
    return words;
}

// Gives an empty array when the file cannot be opened, so a missing file compares unequal to any
// saved content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed open is recorded as a test failure, but QVERIFY returns only from this helper, so the
// calling test goes on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The lines of kSound as the editor writes them.
QByteArray soundLines(const char *separator)
{
    // Each word becomes eight upper-case hex digits, padded with zeros, so 3 gives "00000003" and
    // 0x7FE000 gives "007FE000". join puts no separator after the last line, so the 19 words give
    // 18 separators.
    QList<QByteArray> lines;
    for (quint32 word : kSound)
        lines.append(QByteArray::number(word, 16).rightJustified(8, '0').toUpper());
    return lines.join(separator);
}

// The pedal's words are set before start() and link(), so the editor links to a pedal that already
// holds the sound. The default is kSound; Words {} gives a pedal holding only zeros.
struct LinkedPresets : LinkedEditor {
    LinkedPresets(const Words &pedalWords = kSound)
    {
        for (int k = 0; k < PresetFile::kWords; ++k)
            pedal().setParameterWord(k, pedalWords[std::size_t(k)]);
        start();
        link();
    }
    // Presets live in the "Preset" subfolder of the editor's product folder. That folder may not
    // exist until something creates it, hence the mkpath calls before writing files directly.
    QString folder() const
    {
        return QDir(editor.productFolder()).filePath(QStringLiteral("Preset"));
    }
    // The name must be queued before the menu action fires, because the scripted dialog answers
    // with the queued name while the action runs.
    void save(const QString &path)
    {
        editor.dialogs.queueFileName(path);
        main().menuSavePreset->trigger();
    }
    // Same order as save: queue the name first, then trigger Load Preset.
    void load(const QString &path)
    {
        editor.dialogs.queueFileName(path);
        main().menuLoadPreset->trigger();
    }
};

} // namespace

// Registers Words with Qt's meta-type system so it can travel inside a QVariant.
Q_DECLARE_METATYPE(Words)

class TestPresets : public QObject {
    Q_OBJECT

private slots:
    void savedFileHasTheExactForm();
    void roundTripPutsTheFilesWordsIntoThePedal();
    void loadingThePedalsOwnSoundSendsNothing();
    void lineEndingsAndCaseLoadTheSame_data();
    void lineEndingsAndCaseLoadTheSame();
    void filesThatAreNoPresetAreRefused_data();
    void filesThatAreNoPresetAreRefused();
    void steppedDialWordsGoOutAsDialWords();
    void pedalPulledWhileTheDialogIsOpen();
    void extensionsAndCancelling();
    void failedSaveSaysWhyAndKeepsTheOldFile();
};

void TestPresets::savedFileHasTheExactForm()
{
    LinkedPresets e;
    QVERIFY(e.settle());
    // The name has no extension; the editor adds ".txt", which is why the next line expects
    // sound.txt.
    e.save(QDir(e.folder()).filePath(QStringLiteral("sound")));
    const QString path = QDir(e.folder()).filePath(QStringLiteral("sound.txt"));
    QCOMPARE(e.editor.dialogs.messages(), QStringList { "File saved successfully: " + path });
    const QByteArray content = readFile(path);
    // 3 bytes of byte-order mark, plus 19 lines of 8 digits (152 bytes), plus 18 CR separators,
    // gives 173. There is no final line break and no LF.
    QCOMPARE(content.size(), 173);
    QVERIFY(content.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(content.count('\r'), 18);
    QCOMPARE(content.count('\n'), 0);
    QCOMPARE(content.mid(3), soundLines("\r"));
    // The status request ran first.
    QVERIFY(e.pedal().commandLog().count(QByteArray::fromHex("0200")) == 2);
}

void TestPresets::roundTripPutsTheFilesWordsIntoThePedal()
{
    LinkedPresets e;
    QVERIFY(e.settle());
    const QString first = QDir(e.folder()).filePath(QStringLiteral("first.txt"));
    e.save(first);

    // The sound changes: dials turned in the window, and words changed on the pedal itself.
    e.fx().dialDry->setAngle(0);
    e.fx().dialLowPass->setAngle(-45);
    QVERIFY(e.settle());
    for (int k : { 1, 2, 11, 13, 16, 18 })
        e.pedal().setParameterWord(k, 0x400000);
    // A word the dial shows at the same angle as the file's: the dial will not move on load.
    e.pedal().setParameterWord(15, 0x7FF000);
    // The pedal's words were changed behind the editor's back, so the check below confirms that
    // the pedal no longer holds the file's sound before the load.
    e.main().btnRequest->click();
    QVERIFY(wordsOf(e.pedal()) != kSound);

    e.editor.dialogs.clear();
    e.load(first);
    QCOMPARE(e.editor.dialogs.messages(), QStringList { "File loaded successfully: " + first });
    // The load must restore both the pedal's words and the editor's records, including the words
    // changed directly on the pedal.
    QCOMPARE(wordsOf(e.pedal()), kSound);
    QCOMPARE(recordsOf(e), kSound);
    // The dials show the nearest angles of the file's words.
    QCOMPARE(e.fx().dialLowPass->angle(), DialMapping::ValueToDialAngle(3, 24));
    QCOMPARE(e.fx().dialDry->angle(), DialMapping::ValueToDialAngle(0x000A0000, 0x800000));

    const QString second = QDir(e.folder()).filePath(QStringLiteral("second.txt"));
    e.save(second);
    // Saving right after a load must reproduce the first file byte for byte.
    QCOMPARE(readFile(second), readFile(first));

    // The load log: seventeen labelled fields as they stand in the file.
    const QStringList log = e.editor.log();
    QVERIFY(log.contains(QStringLiteral("Dry: 000A0000")));
    QVERIFY(log.contains(QStringLiteral("LowPass: 00000003")));
    QVERIFY(log.contains(QStringLiteral("Limit Range UP: 00000001")));
}

// When every word in the file already equals the pedal's word, the load sends no command at all.
// Saving first makes the file match exactly, and clearing the log leaves only what the load sends.
void TestPresets::loadingThePedalsOwnSoundSendsNothing()
{
    LinkedPresets e;
    QVERIFY(e.settle());
    const QString path = QDir(e.folder()).filePath(QStringLiteral("same.txt"));
    e.save(path);
    e.pedal().clearCommandLog();
    e.load(path);
    QVERIFY(e.settle());
    QVERIFY(e.pedal().commandLog().isEmpty());
}

// Every row holds kSound. The rows vary the byte-order mark, CR, LF or CR LF separators, letter
// case and trailing line breaks. Trailing empty lines are accepted here, while an empty line in
// the middle is refused in the refusal tests.
void TestPresets::lineEndingsAndCaseLoadTheSame_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("CR LF") << bom + soundLines("\r\n");
    QTest::newRow("LF without mark") << soundLines("\n");
    QTest::newRow("CR without mark") << soundLines("\r");
    QTest::newRow("lower case, final line break") << bom + soundLines("\r\n").toLower() + "\r\n";
    QTest::newRow("empty lines at the end") << soundLines("\n") + "\n\n\n";
    QTest::newRow("CR LF pairs at the end") << bom + soundLines("\r\n") + "\r\n\r\n";
}

void TestPresets::lineEndingsAndCaseLoadTheSame()
{
    QFETCH(QByteArray, content);
    // The pedal starts at all zeros, so each word of the file differs from it and must be sent.
    // The final check that the pedal holds kSound shows they were.
    LinkedPresets e(Words {});
    QVERIFY(e.settle());
    const QString path = QDir(e.folder()).filePath(QStringLiteral("written elsewhere.txt"));
    QDir().mkpath(e.folder());
    writeFile(path, content);
    e.load(path);
    QCOMPARE(e.editor.dialogs.messages(), QStringList { "File loaded successfully: " + path });
    QCOMPARE(recordsOf(e), kSound);
    QCOMPARE(wordsOf(e.pedal()), kSound);
}

void TestPresets::filesThatAreNoPresetAreRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QByteArray good = soundLines("\r");
    QByteArray shortLine = good;
    shortLine.remove(3, 1);
    QByteArray stray = good;
    stray[20] = 'G';
    QTest::newRow("a short line") << shortLine << "line 1 is not eight hexadecimal digits.";
    QTest::newRow("a stray character") << stray << "line 3 is not eight hexadecimal digits.";
    // Cutting at the last CR drops the final line, leaving 18.
    QTest::newRow("18 lines") << good.left(good.lastIndexOf('\r'))
                              << "it holds 18 lines; a preset holds 19 lines of eight hexadecimal "
                                 "digits.";
    QTest::newRow("20 lines") << good + "\r00000000"
                              << "it holds 20 lines; a preset holds 19 lines of eight hexadecimal "
                                 "digits.";
    QTest::newRow("an empty file")
        << QByteArray() << "it holds 0 lines; a preset holds 19 lines of eight hexadecimal digits.";
    // These bytes hold no CR or LF, so they count as one line.
    QTest::newRow("binary junk") << QByteArray("\x00\x01\xFF\xFE junk", 10)
                                 << "it holds 1 lines; a preset holds 19 lines of eight "
                                    "hexadecimal digits.";
    // 10 × 1024 × 1024 = 10485760 bytes. A file this large is refused for its size, and the reason
    // gives no line count.
    QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, '0')
                           << "it is 10485760 bytes long, far more than a preset.";
    // Words that no control sends: the whole file is refused, whatever its other lines hold.
    const auto withWord = [&](int line, const char *word) {
        QList<QByteArray> lines = good.split('\r');
        lines[line - 1] = word;
        return lines.join('\r');
    };
    QTest::newRow("Dry far above the dial") << withWord(1,
        "7FFFFFFF") << "line 1 holds 7FFFFFFF, beyond the Dry dial's words (00000000 to 007FE000).";
    QTest::newRow("Input Level above the dial")
        << withWord(11, "007FE001")
        << "line 11 holds 007FE001, beyond the Input Level dial's words (00000000 to 007FE000).";
    QTest::newRow("Low Pass above any dial word")
        << withWord(6, "00800000")
        << "line 6 holds 00800000, beyond the Low Pass dial's words (00000000 to 007FE000).";
    QTest::newRow("a Wave word of no switch")
        << withWord(5, "12345678")
        << "line 5 holds 12345678, which the Wave control never sends (00600000 or 00400000).";
    QTest::newRow("Split 5")
        << withWord(9, "00000005")
        << "line 9 holds 00000005, which the Split control never sends (00000000 or 00000001).";
    QTest::newRow("a note cut of 2")
        << withWord(14, "00000002")
        << "line 14 holds 00000002, which the Dominant Notes Cut control never sends (00000000 or "
           "00000001).";
    QTest::newRow("Noise Gate on as a dial word")
        << withWord(18, "007FE000")
        << "line 18 holds 007FE000, which the Noise Gate Status control never sends (00000000 or "
           "00000001).";
    QTest::newRow("a pitch between the list's")
        << withWord(12, "00455550")
        << "line 12 holds 00455550, which is not one of the 1st Harmonic Pitch list's words.";
    QTest::newRow("lower case reads as upper") << withWord(1,
        "7fffffff") << "line 1 holds 7FFFFFFF, beyond the Dry dial's words (00000000 to 007FE000).";
    QTest::newRow("an empty line inside")
        << good + "\r\r00000000"
        << "it holds 21 lines; a preset holds 19 lines of eight hexadecimal digits.";
}

// A refused file must produce exactly one message naming the path and the reason. It must send no
// command and leave the editor's records at kSound.
void TestPresets::filesThatAreNoPresetAreRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    LinkedPresets e;
    QVERIFY(e.settle());
    const QString path = QDir(e.folder()).filePath(QStringLiteral("bad.txt"));
    QDir().mkpath(e.folder());
    writeFile(path, content);
    // Clearing the command log and the messages here leaves only what the load itself causes.
    e.pedal().clearCommandLog();
    e.editor.dialogs.clear();
    e.load(path);
    QCOMPARE(
        e.editor.dialogs.messages(), QStringList { "Error loading file: " + path + ": " + reason });
    QVERIFY(e.pedal().commandLog().isEmpty());
    QCOMPARE(recordsOf(e), kSound);
}

void TestPresets::steppedDialWordsGoOutAsDialWords()
{
    // A file saved right after turning Low Pass, High Pass or Range, before the pedal's report
    // made the turned word a step again, holds the dial word: it is sent as it stands, and the
    // pedal turns it into its step.
    LinkedPresets e(Words {});
    QVERIFY(e.settle());
    Words file = kSound;
    file[kLowPass] = DialMapping::DialAngleToWord(0); // far above 24
    file[kHighPass] = 17; // just above 16: a dial word in the lowest level
    file[kRange] = 22; // the last step index
    const QString path = QDir(e.folder()).filePath(QStringLiteral("turned.txt"));
    QDir().mkpath(e.folder());
    // The file is written directly through PresetFile, so it can hold dial words at the stepped
    // positions that a save through the editor would not have produced.
    QVERIFY(PresetFile::write(path, file, nullptr));
    e.pedal().clearCommandLog();
    e.load(path);
    QCOMPARE(e.editor.dialogs.messages(), QStringList { "File loaded successfully: " + path });
    QVERIFY(e.settle());
    // Finds the first 7-byte command that starts with 0x01 and whose bytes 1–2, read big-endian,
    // equal the word's address. It returns bytes 3–6 read as a big-endian word, or nothing if no
    // such command was sent.
    const auto sentWord = [&](int statusWord) -> std::optional<quint32> {
        const quint16 address = e.editor.app->context().parameters.address(statusWord);
        for (const QByteArray &command : e.pedal().commandLog()) {
            if (command.size() == 7 && command.at(0) == 0x01
                && quint16((quint8(command.at(1)) << 8) | quint8(command.at(2))) == address)
                return qFromBigEndian<quint32>(command.constData() + 3);
        }
        return std::nullopt;
    };
    QCOMPARE(sentWord(kLowPass), std::optional<quint32>(file[kLowPass]));
    QCOMPARE(sentWord(kHighPass), std::optional<quint32>(17));
    // 22 is a step index, not a dial word, so it goes out as StepToDialWord(22, 22) rather than as
    // 22. A Low Pass or High Pass dial word goes out unchanged.
    QCOMPARE(sentWord(kRange), std::optional<quint32>(DialMapping::StepToDialWord(22, 22)));
    // The pedal holds the steps, and the Low Pass dial sits where it was turned.
    const quint32 level = file[kLowPass] >> DialMapping::kLevelShift;
    // The expected step is level × 24 / 1023 rounded half up. For level 1023 that is (49104 +
    // 1023) / 2046 = 24.
    QCOMPARE(e.pedal().parameterWord(kLowPass), (2 * level * 24 + 1023) / (2 * 1023));
    QCOMPARE(e.pedal().parameterWord(kHighPass), 0u);
    QCOMPARE(e.pedal().parameterWord(kRange), 22u);
    QCOMPARE(e.fx().dialLowPass->angle(),
        DialMapping::ValueToDialAngle(file[kLowPass], DialMapping::kDialWordScale));
    // The word came from angle 0, so the dial returns to within 2 of the centre after the round
    // trip through the word.
    QVERIFY(qAbs(e.fx().dialLowPass->angle()) <= 2);
}

void TestPresets::pedalPulledWhileTheDialogIsOpen()
{
    LinkedPresets e(Words {});
    QVERIFY(e.settle());
    const QString path = QDir(e.folder()).filePath(QStringLiteral("far.txt"));
    QDir().mkpath(e.folder());
    QVERIFY(PresetFile::write(path, kSound, nullptr));
    e.editor.dialogs.clear();
    e.pedal().clearCommandLog();
    // The dialog stays open for 300 ms, so the 50 ms unplug happens while it is still open and
    // before the file is read.
    e.editor.dialogs.setOpenTime(300ms);
    QTimer::singleShot(50ms, [&] { e.bridge.unplug(); });
    e.load(path);
    // The loss is told, then that the preset did not reach the pedal: never a success.
    const QStringList messages = e.editor.dialogs.messages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.first().contains(QStringLiteral("The pedal is no longer connected")),
        qPrintable(messages.first()));
    QCOMPARE(messages.last(), PresetFile::kNotSent.arg(path));
    QVERIFY(e.pedal().commandLog().isEmpty());
    // The pedal keeps the zeros it started with.
    QCOMPARE(wordsOf(e.pedal()), Words {});
}

void TestPresets::extensionsAndCancelling()
{
    LinkedPresets e;
    QVERIFY(e.settle());
    // The extension check is case-sensitive: "LOUD.TXT" gets ".txt" appended, while "quiet.txt"
    // below keeps its name.
    e.save(QDir(e.folder()).filePath(QStringLiteral("LOUD.TXT")));
    QVERIFY(QFile::exists(QDir(e.folder()).filePath(QStringLiteral("LOUD.TXT.txt"))));
    e.save(QDir(e.folder()).filePath(QStringLiteral("quiet.txt")));
    QVERIFY(QFile::exists(QDir(e.folder()).filePath(QStringLiteral("quiet.txt"))));
    // Cancelled dialogs (no file name) do nothing and say nothing.
    e.editor.dialogs.clear();
    e.pedal().clearCommandLog();
    // No name is queued here, so the dialog returns none, as a cancelled dialog would.
    e.main().menuLoadPreset->trigger();
    QVERIFY(e.editor.dialogs.messages().isEmpty());
    QVERIFY(e.pedal().commandLog().isEmpty());
    e.main().menuSavePreset->trigger();
    QVERIFY(e.editor.dialogs.messages().isEmpty());
}

void TestPresets::failedSaveSaysWhyAndKeepsTheOldFile()
{
    LinkedPresets e;
    QVERIFY(e.settle());
    // A folder that does not exist.
    e.save(QDir(e.folder()).filePath(QStringLiteral("missing/sound.txt")));
    QCOMPARE(e.editor.dialogs.messages().size(), 1);
    QVERIFY(e.editor.dialogs.messages().first().startsWith(QStringLiteral("Error saving file: ")));
    // The message must be longer than its prefix, so some reason follows it.
    QVERIFY(
        e.editor.dialogs.messages().first().size() > QStringLiteral("Error saving file: ").size());

    // A save that cannot complete leaves the old file as it was: the name is taken by a
    // folder the new file cannot replace.
    const QString taken = QDir(e.folder()).filePath(QStringLiteral("taken.txt"));
    // taken.txt is a folder holding a file, so a save to that name cannot replace it. The check
    // below shows the folder's content is untouched.
    QDir().mkpath(taken);
    writeFile(QDir(taken).filePath(QStringLiteral("inside")), "old");
    e.editor.dialogs.clear();
    e.save(taken);
    QCOMPARE(e.editor.dialogs.messages().size(), 1);
    QVERIFY(e.editor.dialogs.messages().first().startsWith(QStringLiteral("Error saving file: ")));
    QCOMPARE(readFile(QDir(taken).filePath(QStringLiteral("inside"))), QByteArray("old"));

    // A full disk: the old preset keeps its words, a new one is not left behind empty.
    const QString old = QDir(e.folder()).filePath(QStringLiteral("old.txt"));
    const QString fresh = QDir(e.folder()).filePath(QStringLiteral("new.txt"));
    writeFile(old, "old words");
    // The full disk is tried against an existing file and against a name that does not exist yet.
    for (const QString &path : { old, fresh }) {
        e.editor.dialogs.clear();
        {
            // The guard lives only in this block, so it is gone before the messages and files are
            // checked.
            const FullDisk full;
            e.save(path);
        }
        QCOMPARE(e.editor.dialogs.messages().size(), 1);
        QVERIFY2(
            e.editor.dialogs.messages().first().startsWith(QStringLiteral("Error saving file: ")),
            qPrintable(e.editor.dialogs.messages().first()));
    }
    QCOMPARE(readFile(old), QByteArray("old words"));
    QVERIFY(!QFile::exists(fresh));
}

// Uses the full test main, unlike the GUI-less one in the resource tests, because these tests
// drive the editor's windows, menus and dials.
QTEST_MAIN(TestPresets)
#include "tst_presets.moc"
