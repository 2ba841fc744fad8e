/*
 * Checks how ResourceLoader finds, reads and splits text resources into a ResourceLines store, and
 * how it reports failures through ScriptedDialogs. The tests cover the byte layout of each carried
 * algorithm image and the one-line effect list. They also cover how resource names and versions
 * are derived from effect names and how text splits into lines. Further tests show that a failed
 * load keeps the lines from the previous load, and check the log lines written by GetResourceFile.
 * A loader built with a temporary folder as its third argument finds the files the test writes
 * there.
 */
#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "log/ConsoleLog.h"
#include "platform/ScriptedDialogs.h"

#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Returns true only if the file opened and every byte was written, so callers can wrap the call in
// QVERIFY.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class TestResources : public QObject {
    Q_OBJECT

private slots:
    void carriedImages_data();
    void carriedImages();
    void generatorOutputIsCommitted();
    void effectList();
    void namesIgnoreCase_data();
    void namesIgnoreCase();
    void resourceNameFromEffectName_data();
    void resourceNameFromEffectName();
    void algorithmVersionFromEffectName_data();
    void algorithmVersionFromEffectName();
    void splitLines_data();
    void splitLines();
    void failedLoadsKeepTheLines();
    void getResourceFileLogLines();
    void getResourceFileStopsWhenTheImageIsMissing();
    void getResourceFileLogsShortLinesWhole();
};

void TestResources::carriedImages_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("length");

    QTest::newRow("0008") << "BRUMO_MK3_0008" << 8 << 4640;
    QTest::newRow("0009") << "BRUMO_MK3_0009" << 9 << 4672;
    QTest::newRow("0010") << "BRUMO_MK3_0010" << 10 << 4544;
    QTest::newRow("0011") << "BRUMO_MK3_0011" << 11 << 4544;
    QTest::newRow("0012") << "BRUMO_MK3_0012" << 12 << 4512;
    QTest::newRow("0013") << "BRUMO_MK3_0013" << 13 << 4352;
}

void TestResources::carriedImages()
{
    QFETCH(QString, resource);
    QFETCH(int, version);
    QFETCH(int, length);

    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs);
    QVERIFY(loader.LoadTextResource(resource).loaded());

    QCOMPARE(lines.count(), 1);
    const QString text = lines.line(0);
    // Each byte is two hex digits, so the 4640-byte image of version 8 is 9280 characters long.
    // The pattern allows upper-case digits only.
    QCOMPARE(text.size(), 2 * length);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(text).hasMatch());

    const QByteArray image = QByteArray::fromHex(text.toLatin1());
    QCOMPARE(image.size(), length);
    // The first three bytes hold the image length in big-endian order: 4640 is 0x001220, stored as
    // bytes 00 12 20.
    const int lengthField = (quint8(image[0]) << 16) | (quint8(image[1]) << 8) | quint8(image[2]);
    QCOMPARE(lengthField, length);
    // The version's decimal digits read as hex digits.
    QCOMPARE(QString::number(quint8(image[124]), 16), QString::number(version));
    QCOMPARE(quint8(image[125]), quint8(0));
    // Every carried image ends in 16 zero bytes.
    QVERIFY(image.endsWith(QByteArray(16, '\0')));
    // The program part is not empty filler.
    QVERIFY(image.mid(126, 256).count('\0') < 64);
}

void TestResources::generatorOutputIsCommitted()
{
    const QString script = QFINDTESTDATA("../tools/make_algorithm_images.py");
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // QFINDTESTDATA gives an empty path when the script is not found. Without the script or
    // python3, the test is skipped rather than failed.
    if (script.isEmpty() || python.isEmpty())
        QSKIP("Needs python3 and the source tree's tools/make_algorithm_images.py");

    QProcess run;
    run.start(python, { script, QStringLiteral("--check") });
    QVERIFY(run.waitForFinished(60000));
    // The test passes only when the script exits normally with code 0 within 60 seconds. Its
    // standard error becomes the failure message.
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
        run.readAllStandardError().constData());
}

void TestResources::effectList()
{
    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs);
    QVERIFY(loader.LoadTextResource(QString::fromLatin1(ResourceLoader::kEffectListName)).loaded());

    // The effect list holds exactly one effect, and its trailing number gives version 13.
    QCOMPARE(lines.lines(), QStringList { QStringLiteral("Brumo MK3 0013") });
    QCOMPARE(ResourceLoader::algorithmVersionFromEffectName(lines.line(0)), 13);

    // Every listed effect has its image.
    for (const QString &effect : lines.lines())
        QVERIFY(!loader.findResource(ResourceLoader::ResourceNameFromEffectName(effect)).isEmpty());
}

void TestResources::namesIgnoreCase_data()
{
    QTest::addColumn<QString>("name");
    // A file name read from an empty path is empty, so an empty fileName also covers findResource
    // returning nothing.
    QTest::addColumn<QString>("fileName"); // empty: no resource

    QTest::newRow("effect list") << "octave"
                                 << "OCTAVE";
    QTest::newRow("effect list upper") << "OCTAVE"
                                       << "OCTAVE";
    QTest::newRow("image as named") << "Brumo_MK3_0013"
                                    << "BRUMO_MK3_0013.hex";
    QTest::newRow("image lower") << "brumo_mk3_0008"
                                 << "BRUMO_MK3_0008.hex";
    QTest::newRow("with extension") << "brumo_mk3_0010.HEX"
                                    << "BRUMO_MK3_0010.hex";
    QTest::newRow("unknown version") << "Brumo_MK3_0014"
                                     << "";
    QTest::newRow("name with spaces") << "Brumo MK3 0013"
                                      << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestResources::namesIgnoreCase()
{
    QFETCH(QString, name);
    QFETCH(QString, fileName);

    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs);
    QCOMPARE(QFileInfo(loader.findResource(name)).fileName(), fileName);
}

void TestResources::resourceNameFromEffectName_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("resource");

    // The rows show the rules: a space or '-' becomes '_', '+' becomes "plus" and upper-case 'X'
    // becomes "mult", while lower-case 'x' stays. So "A-B+C X x" gives "A_BplusC_mult_x".
    QTest::newRow("carried") << "Brumo MK3 0013"
                             << "Brumo_MK3_0013";
    QTest::newRow("every rule, case decides") << "A-B+C X x"
                                              << "A_BplusC_mult_x";
    QTest::newRow("every occurrence") << "X+X--  ++"
                                      << "multplusmult____plusplus";
    QTest::newRow("replacements are not replaced again") << "+"
                                                         << "plus";
    QTest::newRow("empty") << ""
                           << "";
}

void TestResources::resourceNameFromEffectName()
{
    QFETCH(QString, effect);
    QFETCH(QString, resource);
    QCOMPARE(ResourceLoader::ResourceNameFromEffectName(effect), resource);
}

void TestResources::algorithmVersionFromEffectName_data()
{
    QTest::addColumn<QString>("effect");
    QTest::addColumn<int>("version"); // -1: none

    // The version is the digits after the last space, read as a decimal number with leading zeros
    // dropped. A string with no space is read whole.
    QTest::newRow("carried") << "Brumo MK3 0013" << 13;
    QTest::newRow("leading zeros") << "Brumo MK3 0008" << 8;
    QTest::newRow("after the last space") << "Brumo MK3 X 0120" << 120;
    QTest::newRow("no space") << "0012" << 12;
    // "00l3" contains a letter l, so it does not read as a number and gives no version.
    QTest::newRow("not a number") << "Brumo MK3 00l3" << -1;
    QTest::newRow("ends in a space") << "Brumo MK3 " << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestResources::algorithmVersionFromEffectName()
{
    QFETCH(QString, effect);
    QFETCH(int, version);
    const std::optional<int> read = ResourceLoader::algorithmVersionFromEffectName(effect);
    QCOMPARE(read.value_or(-1), version);
}

void TestResources::splitLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    // CR LF, LF and CR each end one line. A final line end does not add an empty line, but LF
    // followed by CR counts as two ends.
    QTest::newRow("CR LF ended") << QByteArray("a\r\nb\r\n") << QStringList { "a", "b" };
    QTest::newRow("no final line end") << QByteArray("a\r\nb") << QStringList { "a", "b" };
    QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList { "a", "b" };
    QTest::newRow("CR") << QByteArray("a\rb") << QStringList { "a", "b" };
    QTest::newRow("empty line kept") << QByteArray("a\r\n\r\nb") << QStringList { "a", "", "b" };
    QTest::newRow("LF CR is two ends") << QByteArray("a\n\rb") << QStringList { "a", "", "b" };
    // A lone line end yields one empty line, while empty input yields no lines.
    QTest::newRow("only a line end") << QByteArray("\r\n") << QStringList { "" };
    QTest::newRow("empty") << QByteArray() << QStringList {};
    // Each byte becomes the character with the same code, so 0xE9 reads as é.
    QTest::newRow("8-bit text") << QByteArray("\xE9t\xE9") << QStringList { "\u00E9t\u00E9" };
}

void TestResources::splitLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QCOMPARE(ResourceLoader::splitLines(text), lines);
}

void TestResources::failedLoadsKeepTheLines()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeFile(folder.filePath("LIST.txt"), "one\r\ntwo\r\n"));
    QVERIFY(writeFile(folder.filePath("GONE.hex"), "ABCD"));

    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs, { folder.path() });
    // The first load fills lines with "one" and "two". The failing loads below must leave them as
    // they are.
    QVERIFY(loader.LoadTextResource("list").loaded());
    QVERIFY(dialogs.messages().isEmpty());

    // No resource of that name: the caller learns it and must end its operation.
    const ResourceLoader::Outcome missing = loader.LoadTextResource("Brumo_MK3_0099");
    QCOMPARE(missing.result, ResourceLoader::LoadResult::NotFound);
    QVERIFY(missing.error.contains("Brumo_MK3_0099"));
    // The NotFound error is shown once through the dialogs, in the same wording that the outcome
    // carries.
    QCOMPARE(dialogs.messages(), QStringList { missing.error });
    QCOMPARE(lines.lines(), QStringList({ "one", "two" }));

    // Found when the folder was indexed, gone by the time it is read.
    QVERIFY(QFile::remove(folder.filePath("GONE.hex")));
    const ResourceLoader::Outcome unreadable = loader.LoadTextResource("gone");
    QCOMPARE(unreadable.result, ResourceLoader::LoadResult::Unreadable);
    QVERIFY(unreadable.error.startsWith("Error loading resource: "));
    QVERIFY(unreadable.error.size() > int(strlen("Error loading resource: ")));
    QCOMPARE(dialogs.messages().last(), unreadable.error);
    QCOMPARE(lines.lines(), QStringList({ "one", "two" }));
}

void TestResources::getResourceFileLogLines()
{
    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs);
    MemoryLog log;
    // Index 0 and the version-13 effect name lead to a log of the index, the name, the derived
    // resource name and the start of the file.
    QVERIFY(loader.GetResourceFile(0, "Brumo MK3 0013", log).loaded());

    QCOMPARE(log.lines().size(), 4);
    QCOMPARE(log.lines()[0], QStringLiteral("efx index :0"));
    QCOMPARE(log.lines()[1], QStringLiteral("selected effect name: Brumo MK3 0013"));
    QCOMPARE(log.lines()[2], QStringLiteral("resource name: Brumo_MK3_0013"));
    const QString prefix = QStringLiteral("filecontent (first 128 bytes): ");
    QVERIFY(log.lines()[3].startsWith(prefix));
    const QString content = log.lines()[3].mid(prefix.size());
    // The first 128 bytes are 256 hex digits: "001100" followed by 250 more. 0x001100 is 4352, the
    // length of the version-13 image.
    QVERIFY(QRegularExpression(QStringLiteral("^001100[0-9A-F]{250}$")).match(content).hasMatch());
    QCOMPARE(content, lines.line(0).left(256));
}

void TestResources::getResourceFileStopsWhenTheImageIsMissing()
{
    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs);
    // "octave" loads the effect list, which then must survive the failed image load below.
    QVERIFY(loader.LoadTextResource("octave").loaded());
    MemoryLog log;

    const ResourceLoader::Outcome outcome = loader.GetResourceFile(3, "Brumo MK3 0099", log);
    QCOMPARE(outcome.result, ResourceLoader::LoadResult::NotFound);
    // Only the three naming lines are logged when the image is missing; there is no file-content
    // line.
    QCOMPARE(log.lines(),
        QStringList({ "efx index :3", "selected effect name: Brumo MK3 0099",
            "resource name: Brumo_MK3_0099" }));
    QCOMPARE(lines.lines(), QStringList { "Brumo MK3 0013" });
}

void TestResources::getResourceFileLogsShortLinesWhole()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // "Tiny 1" becomes the resource name "Tiny_1", which finds TINY_1.hex regardless of case. The
    // file's first line is far shorter than 256 characters.
    QVERIFY(writeFile(folder.filePath("TINY_1.hex"), "000004AB\r\nsecond line"));

    ScriptedDialogs dialogs;
    ResourceLines lines;
    ResourceLoader loader(lines, dialogs, { folder.path() });
    MemoryLog log;
    QVERIFY(loader.GetResourceFile(1, "Tiny 1", log).loaded());
    // Only the first line is logged, whole and without padding; the second line does not appear.
    QCOMPARE(log.lines().last(), QStringLiteral("filecontent (first 128 bytes): 000004AB"));
}

// These tests create no windows, so the GUI-less test main is enough.
QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
