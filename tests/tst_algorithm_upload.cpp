/*
 * Drives the editor's algorithm upload against a simulated pedal, both through the main window's
 * upload button and through its load-from-file menu item. After each action it checks the bytes
 * the pedal heard, the editor's log lines, the status label, the upload check timer and whether
 * the message exchange resumed its periodic read. Each test builds a Linked fixture, which starts
 * the editor on a SimulatedBridge, triggers the connect menu, waits for the effect window's writes
 * to settle, then clears the pedal's command log and the scripted dialogs. Answers, file names,
 * reply limits and pedal faults are set before the action they steer.
 */
#include "algorithms/AlgorithmUpload.h"
#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "link/MessageExchange.h"
#include "link/bridges/SimulatedBridge.h"
#include "support/EditorHarness.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Commands compared byte for byte against the pedal's command log.
const QByteArray kBypassOn("\x0D\x01", 2);
// The explicit length of 2 keeps the trailing zero byte, which QByteArray's C-string constructor
// would stop before.
const QByteArray kStatusRequest("\x02\x00", 2);

// The editor linked to a simulated pedal, with the effect selected in the list.
struct Linked {
    EditorHarness editor;
    SimulatedBridge bridge;
    // With realLine the bridge paces bytes at the line's real speed and turns around in 1 ms, so a
    // reply reaches the editor over several reads.
    explicit Linked(bool realLine = false)
    {
        if (realLine) {
            bridge.setTiming(SimulatedBridge::Timing::RealLine);
            bridge.setTurnaround(1ms);
        }
        editor.start({ &bridge });
        main().menuConnect->trigger();
        // The effect window's throttled writes from filling it settle first.
        QTest::qWait(250);
        // Clearing only after the settle wait drops the connect traffic and the effect window's
        // writes, so heard() starts with the test's own commands.
        bridge.pedal().clearCommandLog();
        editor.dialogs.clear();
    }
    TformMain &main() { return editor.main(); }
    MessageExchange &exchange() { return editor.app->context().exchange; }
    // A reference into the pedal's live log, so it also shows commands sent after it was taken.
    const QList<QByteArray> &heard() { return bridge.pedal().commandLog(); }
};

} // namespace

class TestAlgorithmUpload : public QObject {
    Q_OBJECT

private slots:
    void uploadSelected();
    void answeringNoSendsNothing();
    void loadEffectFromFile();
    void cancelledFileDialogSendsNothing();
    void refusedFiles_data();
    void refusedFiles();
    void filesThatAreNoAlgorithm_data();
    void filesThatAreNoAlgorithm();
    void silentPedalEndsTheWait();
    void replyInPiecesIsShownWhole();
};

// The question is asked exactly once and, with no answer queued, the upload goes ahead: bypass on,
// then the 4352-byte factory image, then a status request, in that order.
void TestAlgorithmUpload::uploadSelected()
{
    Linked linked;
    TformMain &main = linked.main();
    QCOMPARE(main.lstEffects->currentItem()->text(), QStringLiteral("Brumo MK3 0013"));
    main.btnUpload->click();
    QCOMPARE(linked.editor.dialogs.questions(), QStringList { AlgorithmUpload::kQuestion });
    const QList<QByteArray> &heard = linked.heard();
    // Then the effect window's controls follow the new status (as after any status request).
    QVERIFY(heard.size() >= 3);
    QCOMPARE(heard.at(0), kBypassOn);
    QCOMPARE(heard.at(1).size(), 4352);
    // The image's first three bytes are 00 11 00, the same bytes the log's hex preview begins
    // with.
    QVERIFY(heard.at(1).startsWith(QByteArray("\x00\x11\x00", 3)));
    QCOMPARE(heard.at(1), SimulatedPedal::factoryImage());
    QCOMPARE(heard.at(2), kStatusRequest); // the new version is read at once
    const QStringList log = linked.editor.log();
    // The resource name line sits just before "size: 4352". If the size line is missing, indexOf
    // gives -1, start becomes -2 and the next check fails.
    const qsizetype start = log.indexOf(QStringLiteral("size: 4352")) - 1;
    QVERIFY(start >= 0);
    QCOMPARE(log.value(start), QStringLiteral("resource name: Brumo_MK3_0013"));
    QCOMPARE(log.value(start + 1), QStringLiteral("size: 4352"));
    QVERIFY(
        log.value(start + 2).startsWith(QStringLiteral("filecontent (first 128 bytes): 001100")));
    // 31 characters of "filecontent (first 128 bytes): " plus 128 bytes at two hex digits each: 31
    // + 256 = 287.
    QCOMPARE(log.value(start + 2).size(), 31 + 256);
    QCOMPARE(log.value(start + 3), QStringLiteral("num of bytes: 4352"));
    QCOMPARE(log.value(start + 4), QStringLiteral("write to device"));
    QVERIFY(log.indexOf(QRegularExpression(QStringLiteral("^received: Upload complete"))) > start);
    // The stored reply keeps its CR LF; only the label drops it.
    QCOMPARE(main.algorithmUpload().reply(), QStringLiteral("Upload complete\r\n"));
    // The one-line label shows the reply whole, without its line break.
    QCOMPARE(main.lblStatus->text(), QStringLiteral("Upload complete"));
    // Measures the text as the label would lay it out in its content area with its own alignment.
    // A taller text, such as one with an extra line, would not fit the rectangle.
    const QRect drawn = main.lblStatus->fontMetrics().boundingRect(
        main.lblStatus->contentsRect(), int(main.lblStatus->alignment()), main.lblStatus->text());
    QVERIFY2(main.lblStatus->contentsRect().contains(drawn),
        qPrintable(QStringLiteral("text %1 high in a label %2 high")
                       .arg(drawn.height())
                       .arg(main.lblStatus->contentsRect().height())));
    // After a successful upload the check timer is stopped, the periodic read runs again and no
    // request is left in flight.
    QVERIFY(!main.UploadCheckTimer.isActive());
    QVERIFY(linked.exchange().isPolling());
    QVERIFY(!linked.exchange().isBusy());
}

// A No to the upload question must send nothing at all, not even the bypass command, and must
// leave polling on.
void TestAlgorithmUpload::answeringNoSendsNothing()
{
    Linked linked;
    linked.editor.dialogs.queueAnswer(Dialogs::Answer::No);
    linked.main().btnUpload->click();
    QVERIFY(linked.heard().isEmpty());
    QVERIFY(linked.exchange().isPolling());
    QVERIFY(!linked.main().UploadCheckTimer.isActive());
}

void TestAlgorithmUpload::loadEffectFromFile()
{
    Linked linked;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("octave.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SimulatedPedal::factoryImage());
    file.close();
    linked.editor.dialogs.queueFileName(path);
    const QString statusBefore = linked.main().lblStatus->text();
    QString statusWhileWaiting;
    // Starts true so that if the timer never fires, the check that polling was off fails.
    bool pollingWhileWaiting = true;
    linked.bridge.pedal().setFaults({ .replyDelayMs = 200 });
    // The timer can only fire inside trigger(), because nothing waits after it, so the file load
    // keeps the event loop running for at least 500 ms while the pedal delays its reply.
    QTimer::singleShot(500, [&] {
        statusWhileWaiting = linked.main().lblStatus->text();
        // The periodic read would take the reply from under the wait.
        pollingWhileWaiting = linked.exchange().isPolling();
    });
    linked.main().menuLoadAlgorithmFromFile->trigger();

    // Exactly two commands: bypass on and the image. Unlike the button upload, no status request
    // follows at once.
    QCOMPARE(linked.heard(), (QList<QByteArray> { kBypassOn, SimulatedPedal::factoryImage() }));
    const QStringList log = linked.editor.log();
    QVERIFY(log.contains(QStringLiteral("Opening - ") + QFileInfo(path).absoluteFilePath()));
    QVERIFY(log.contains(QStringLiteral("4352 Bytes Sent ...")));
    // 17 bytes: the 15 characters of "Upload complete" plus CR LF.
    QVERIFY(log.contains(QStringLiteral("num of bytes received from device: 17")));
    QCOMPARE(statusWhileWaiting, statusBefore); // no "Uploading..." for a file
    QVERIFY(!pollingWhileWaiting);
    QCOMPARE(linked.main().lblStatus->text(), QStringLiteral("Upload complete"));
    QVERIFY(!linked.main().UploadCheckTimer.isActive());
    QVERIFY(linked.exchange().isPolling());
}

// With the file dialog cancelled, nothing is sent, no question is asked and the check timer never
// starts.
void TestAlgorithmUpload::cancelledFileDialogSendsNothing()
{
    Linked linked;
    linked.main().menuLoadAlgorithmFromFile->trigger(); // no file name queued: cancelled
    QVERIFY(linked.heard().isEmpty());
    QVERIFY(linked.editor.dialogs.questions().isEmpty());
    QVERIFY(!linked.main().UploadCheckTimer.isActive());
}

// The limit sits at 65536 bytes: 65536 is sent, while 65537 and 70000 are refused before any
// question.
void TestAlgorithmUpload::refusedFiles_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("sent");
    QTest::newRow("70000 bytes") << 70000 << false;
    QTest::newRow("65537 bytes") << 65537 << false;
    QTest::newRow("65536 bytes") << 65536 << true;
}

void TestAlgorithmUpload::refusedFiles()
{
    QFETCH(int, size);
    QFETCH(bool, sent);
    Linked linked;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, '\x07'));
    file.close();
    linked.editor.dialogs.queueFileName(path);
    // The 65536-byte row really sends its filler bytes, and the 100 ms reply limit bounds the wait
    // for an answer that follows.
    linked.main().algorithmUpload().setReplyLimit(100ms);
    linked.main().menuLoadAlgorithmFromFile->trigger();
    if (sent) {
        QVERIFY(linked.editor.log().contains(QStringLiteral("65536 Bytes Sent ...")));
        return;
    }
    // The message names the file with native separators and gives its size, for example 65537 in
    // the middle row.
    QCOMPARE(linked.editor.dialogs.messages(),
        QStringList {
            AlgorithmUpload::kFileTooLarge.arg(QDir::toNativeSeparators(path)).arg(size) });
    QVERIFY(linked.editor.dialogs.questions().isEmpty());
    QVERIFY(linked.heard().isEmpty());
}

void TestAlgorithmUpload::filesThatAreNoAlgorithm_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // A FIFO would hold the editor until someone wrote into it; /dev/zero never ends.
    QTest::newRow("a FIFO") << "fifo"
                            << "it is not a regular file";
    QTest::newRow("a link to /dev/zero") << "zero"
                                         << "it is not a regular file";
    QTest::newRow("a folder") << "folder"
                              << "it is not a regular file";
    QTest::newRow("an empty file") << "empty"
                                   << "it is empty";
}

// Each row turns effect.dat into a different non-regular or empty entry. The editor must refuse it
// with the row's reason, ask nothing and send nothing.
void TestAlgorithmUpload::filesThatAreNoAlgorithm()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Linked linked;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("effect.dat"));
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    linked.editor.dialogs.queueFileName(path);
    linked.main().menuLoadAlgorithmFromFile->trigger();
    QCOMPARE(linked.editor.dialogs.messages(),
        QStringList {
            AlgorithmUpload::kFileUnreadable.arg(QDir::toNativeSeparators(path), reason) });
    QVERIFY(linked.editor.dialogs.questions().isEmpty());
    QVERIFY(linked.heard().isEmpty());
}

// The pedal never answers. A 300 ms reply limit with a 100 ms check interval gives the timer room
// to fire before the wait ends in failure.
void TestAlgorithmUpload::silentPedalEndsTheWait()
{
    Linked linked;
    TformMain &main = linked.main();
    linked.bridge.pedal().setFaults({ .silent = true });
    main.algorithmUpload().setReplyLimit(300ms);
    main.UploadCheckTimer.setInterval(100);
    QStringList labels;
    connect(&main.UploadCheckTimer, &QTimer::timeout, this,
        [&] { labels.append(main.lblStatus->text()); });
    main.btnUpload->click();
    QVERIFY(!labels.isEmpty()); // the check timer marked it while the wait went on
    QCOMPARE(main.lblStatus->text(), AlgorithmUpload::kUploadFailed);
    QVERIFY(!main.UploadCheckTimer.isActive());
    QVERIFY(!linked.exchange().isBusy());
    QVERIFY(linked.exchange().isPolling());
    // No status request after a failed upload; the editor takes the next command at once.
    QCOMPARE(linked.heard().size(), 2);
    // Faults are cleared, then the request button must send its status request at once, with no
    // wait left over from the failed upload.
    linked.bridge.pedal().setFaults({});
    main.btnRequest->click();
    QCOMPARE(linked.heard().last(), kStatusRequest);
}

void TestAlgorithmUpload::replyInPiecesIsShownWhole()
{
    // At the line's real pace the reply trickles in a few bytes a read.
    Linked linked(true);
    linked.main().btnUpload->click();
    // value(1) yields an empty array rather than asserting when fewer than two commands were
    // heard.
    QCOMPARE(linked.heard().value(1), SimulatedPedal::factoryImage());
    QCOMPARE(linked.main().lblStatus->text(), QStringLiteral("Upload complete"));
}

// QTEST_MAIN, because the tests drive widgets.
QTEST_MAIN(TestAlgorithmUpload)
#include "tst_algorithm_upload.moc"
