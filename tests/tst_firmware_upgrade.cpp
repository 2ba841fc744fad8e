/*
 * Runs firmware upgrades end to end through the editor's menus and windows against a
 * SimulatedPedal. Each test then checks what the pedal heard, which dialogs appeared and the state
 * left behind. The usual order is: Link, then Upgrade Mode (which backs the pedal up and brings in
 * its bootloader), then Start Firmware Upgrade to open the window, then Upgrade Firmware. Faults
 * set through PedalFaults, onChunk hooks and queued dialog answers stop or steer a run at a chosen
 * point. Ticking Upgrade Mode before any status read takes the legacy path instead.
 */
#include "app/EditorApp.h"
#include "app/PedalBackupMenu.h"
#include "app/TformMain.h"
#include "diagnostics/EepromTools.h"
#include "editor/EditorState.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/FirmwareUpgrade.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "fx/ParameterWriter.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/Wait.h"
#include "session/LinkSession.h"
#include "session/PedalBackup.h"
#include "session/StatusBlock.h"
#include "support/EditorHarness.h"
#include "support/FullDisk.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The editor over a simulated pedal holding the given firmware.
struct Bench {
    EditorHarness editor;
    SimulatedBridge bridge;
    // The firmware version and the bootloader state are set before editor.start, so the editor
    // meets the pedal already in that state.
    explicit Bench(int firmware, bool startInBootloader = false)
    {
        bridge.pedal().setFirmwareVersion(firmware);
        if (startInBootloader)
            bridge.pedal().enterBootloader(); // SHIFT held while plugging in
        editor.start({ &bridge });
        BootloaderClient::Limits limits;
        limits.command = 100ms;
        limits.chunkWrite = 100ms;
        limits.globalErase = 200ms;
        limits.resyncTurn = 5ms;
        // The limits are cut to milliseconds so that faults which leave the bootloader silent end
        // quickly.
        window().upgrade().client().setLimits(limits);
    }
    TformMain &main() { return editor.main(); }
    TformFirmwareUpgrade &window() { return editor.app->firmwareWindow(); }
    EditorContext &context() { return editor.app->context(); }
    QByteArray flashImage(int version)
    {
        // Only as many leading flash bytes are taken as the carried image has, so the result can
        // be compared to that image directly.
        return bridge.pedal().bootloader().flash().left(
            SimulatedPedal::carriedFirmware(version).size());
    }
};

// Sets one stored byte of the pedal's EEPROM.
void storeByte(SimulatedPedal &pedal, int offset, quint8 value)
{
    // The whole EEPROM is read, one byte is changed, and all of it is written back.
    QByteArray eeprom = pedal.eeprom();
    eeprom[offset] = char(value);
    pedal.setEeprom(eeprom);
}

// The commands a pedal of firmware 9 or newer hears before the upgrade-mode command's bypass:
// the backup's status request and EEPROM read. Checks that they came first and returns the rest
// (the whole log when they did not, so that the caller's comparison fails).
QList<QByteArray> afterBackup(const QList<QByteArray> &log)
{
    const QList<QByteArray> backup { QByteArray("\x02\x00", 2),
        QByteArray::fromHex(EepromTools::readText(EepromTools::kDefaultAddress).toLatin1()) };
    // The comparison covers just the first two entries, so a log shorter than the backup is
    // returned whole.
    return log.mid(0, backup.size()) == backup ? log.mid(backup.size()) : log;
}

QStringList backups(EditorHarness &editor)
{
    // The entries of the backup folder under the product folder are listed, hidden ones included
    // and . and .. left out, so the size counts the backups made.
    return QDir(QDir(editor.productFolder()).filePath(PedalBackup::kFolderName))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// readBack: whether "Read back and compare" was ticked; the completion message says so.
void checkUpgradedTo12(Bench &bench, bool readBack = true)
{
    TformMain &main = bench.main();
    const QStringList messages = bench.editor.dialogs.messages();
    // The completion text expected follows the readBack flag, and the other one must be absent.
    const QString &complete
        = readBack ? FirmwareTexts::kComplete : FirmwareTexts::kCompleteNotReadBack;
    const QString &other
        = readBack ? FirmwareTexts::kCompleteNotReadBack : FirmwareTexts::kComplete;
    QVERIFY2(messages.contains(complete), qPrintable(messages.join('|')));
    QVERIFY(!messages.contains(other));
    // The flash holds image 12, the pedal is back in normal mode, and the line's parity is back to
    // 0.
    QCOMPARE(bench.flashImage(12), SimulatedPedal::carriedFirmware(12));
    QCOMPARE(bench.bridge.pedal().mode(), SimulatedPedal::Mode::Normal);
    // The status request that follows shows the new firmware.
    QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
    QCOMPARE(bench.bridge.lineSettings().parity, quint8(0));
    QVERIFY(!bench.window().isVisible());
    // Everything upgrade mode turned off or on is undone: the mode is unticked, Start is disabled,
    // Request and Upload work, and polling and error reporting are back.
    QVERIFY(!main.menuFirmwareUpgradeMode->isChecked());
    QVERIFY(!main.menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(!bench.context().session.upgradeMode());
    QVERIFY(main.btnRequest->isEnabled());
    QVERIFY(main.btnUpload->isEnabled());
    QVERIFY(bench.context().session.isPolling());
    QVERIFY(bench.context().session.reportsErrors());
    QCOMPARE(bench.window().ProgressBar1->value(), 0);
}

// Links the pedal, enters upgrade mode by command and fails the upgrade at chunk 10: the pedal
// waits in its bootloader, its flash erased and written a part of the way.
void failUpgradeHalfWay(Bench &bench)
{
    TformMain &main = bench.main();
    main.menuConnect->trigger();
    main.menuFirmwareUpgradeMode->trigger();
    QVERIFY(main.menuStartFirmwareUpgrade->isEnabled());
    main.menuStartFirmwareUpgrade->trigger();
    PedalFaults faults;
    // The bootloader refuses the data write at chunk 10.
    faults.bootloader = { BootloaderFault::Step::WriteData, BootloaderFault::Kind::Nack, 10, -1 };
    bench.bridge.pedal().setFaults(faults);
    // The dialogs are cleared so that only the failure's own message is counted.
    bench.editor.dialogs.clear();
    bench.window().btnUpgradeFirmware->click();
    QCOMPARE(bench.editor.dialogs.messages().size(), 1);
    QVERIFY(bench.editor.dialogs.messages().at(0).endsWith(FirmwareTexts::kRunAgain));
    QCOMPARE(bench.bridge.pedal().mode(), SimulatedPedal::Mode::Bootloader);
    // The flash no longer matches image 12: it was erased and then only partly written.
    QVERIFY(bench.flashImage(12) != SimulatedPedal::carriedFirmware(12));
    // The faults are cleared and the window closed, so the caller continues with a clean pedal.
    bench.bridge.pedal().setFaults({});
    bench.window().close();
}

} // namespace

class TestFirmwareUpgrade : public QObject {
    Q_OBJECT

private slots:
    void byCommandFrom9();
    void byLegacyPathFrom5();
    void answeringNoSendsOnlyBypass();
    void failedConnectionRestoresTheLine();
    void turningTheModeOffSendsNothing();
    void failedUpgradeCanRunAgainAtOnce();
    void closingDuringAnUpgrade_data();
    void closingDuringAnUpgrade();
    void upgradeModeAgainAfterAFailedUpgrade_data();
    void upgradeModeAgainAfterAFailedUpgrade();
    void linkFindsAPedalLeftInItsBootloader_data();
    void linkFindsAPedalLeftInItsBootloader();
    void pulledCableMidUpgrade();
    void legacyChoiceEndsWithTheMode_data();
    void legacyChoiceEndsWithTheMode();
    void upgradeModeEntryMeetsAnotherClick_data();
    void upgradeModeEntryMeetsAnotherClick();
    void backupBeforeAndRestoreAfter_data();
    void backupBeforeAndRestoreAfter();
    void failedBackupAsksFirst_data();
    void failedBackupAsksFirst();
};

void TestFirmwareUpgrade::byCommandFrom9()
{
    Bench bench(9);
    TformMain &main = bench.main();
    ScriptedDialogs &dialogs = bench.editor.dialogs;
    main.menuConnect->trigger();
    QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 9"));
    dialogs.clear();
    // The log is cleared after Link, so afterBackup sees only what Upgrade Mode sends.
    bench.bridge.pedal().clearCommandLog();

    main.menuFirmwareUpgradeMode->trigger();
    QVERIFY(main.menuFirmwareUpgradeMode->isChecked());
    QCOMPARE(afterBackup(bench.bridge.pedal().commandLog()),
        (QList<QByteArray> { QByteArray("\x0D\x01"), SimulatedPedal::kUpgradeCommand }));
    QCOMPARE(backups(bench.editor).size(), 1);
    // Only the synchronisation byte reached the bootloader, at even parity.
    QCOMPARE(bench.bridge.pedal().bootloaderBytes(), QByteArray("\x7F"));
    // The log shows the byte 79 the bootloader sent back to the synchronisation byte.
    QVERIFY(bench.editor.log().contains(QStringLiteral("received Byte: 79")));
    QCOMPARE(dialogs.questions(), QStringList { FirmwareTexts::kEnterUpgradeMode });
    QCOMPARE(dialogs.messages(), QStringList { FirmwareTexts::kConnectSucceeded });
    QVERIFY(main.menuStartFirmwareUpgrade->isEnabled());
    // Request and Upload are disabled for as long as upgrade mode lasts.
    QVERIFY(!main.btnRequest->isEnabled());
    QVERIFY(!main.btnUpload->isEnabled());

    main.menuStartFirmwareUpgrade->trigger();
    TformFirmwareUpgrade &window = bench.window();
    QVERIFY(window.isVisible());
    // The window preselects Firmware_12 with Read back ticked. The log names the chosen version in
    // decimal, with the file name on the next line.
    QCOMPARE(window.cmbFirmwareChoose->currentText(), QStringLiteral("Firmware_12"));
    QVERIFY(window.chkReadBack->isChecked());
    const QStringList log = bench.editor.log();
    const qsizetype selected = log.lastIndexOf(QStringLiteral("Firmware Version(DEC): 12"));
    QVERIFY(selected >= 0);
    QCOMPARE(log.value(selected + 1), QStringLiteral("Firmware_12"));
    // Polling has stopped once the firmware window is open.
    QVERIFY(!bench.context().session.isPolling());

    // While it runs, nothing the player can click reaches the pedal.
    struct During {
        bool button, mainWindow, menus, busy;
        int progress, maximum;
    } during {};
    // The state is taken at chunk 100, well inside the run.
    window.upgrade().client().onChunk = [&](int chunk) {
        if (chunk == 100)
            during = { window.btnUpgradeFirmware->isEnabled(), main.centralWidget()->isEnabled(),
                main.menuBar()->isEnabled(), bench.context().exchange.isBusy(),
                window.ProgressBar1->value(), window.ProgressBar1->maximum() };
    };
    // The completion message comes before Go: the pedal is still in its bootloader then.
    bool inBootloaderAtMessage = false;
    dialogs.onShown = [&](const QString &text) {
        if (text == FirmwareTexts::kComplete)
            inBootloaderAtMessage = bench.bridge.pedal().mode() == SimulatedPedal::Mode::Bootloader;
    };
    window.btnUpgradeFirmware->click();
    QVERIFY(!during.button);
    QVERIFY(!during.mainWindow);
    QVERIFY(!during.menus);
    QVERIFY(during.busy);
    // At chunk 100 the progress value is also 100. The maximum is 2 * 208 + 1 = 417.
    QCOMPARE(during.progress, 100);
    QCOMPARE(during.maximum, 2 * 208 + 1);
    QVERIFY(inBootloaderAtMessage);
    checkUpgradedTo12(bench);
    // Once the run has ended, the main window and the button are enabled again.
    QVERIFY(main.centralWidget()->isEnabled());
    QVERIFY(window.btnUpgradeFirmware->isEnabled());
}

void TestFirmwareUpgrade::byLegacyPathFrom5()
{
    // The pedal holds firmware 5 and starts in its bootloader. Ticking Upgrade Mode before Link
    // takes the legacy path: nothing reaches the bootloader and nothing is asked.
    Bench bench(5, true);
    TformMain &main = bench.main();
    main.menuFirmwareUpgradeMode->trigger();
    QVERIFY(main.menuFirmwareUpgradeMode->isChecked());
    QVERIFY(bench.context().session.legacyUpgradeMode());
    QVERIFY(bench.bridge.pedal().bootloaderBytes().isEmpty());
    QVERIFY(bench.editor.dialogs.questions().isEmpty());

    main.menuConnect->trigger();
    QCOMPARE(bench.editor.dialogs.messages(), QStringList { DeviceLink::kBootloaderSucceeded });
    QVERIFY(bench.bridge.pedal().commandLog().isEmpty()); // no status request on this path
    // Nothing can be backed up here: said once, before the firmware window opens.
    bool windowShown = true;
    bench.editor.dialogs.onShown = [&](const QString &text) {
        if (text == PedalBackupMenu::kNothingToBackUp)
            windowShown = bench.window().isVisible();
    };
    // The first Start shows kNothingToBackUp while the window is still hidden.
    main.menuStartFirmwareUpgrade->trigger();
    bench.editor.dialogs.onShown = {};
    QVERIFY(!windowShown);
    bench.window().close();
    main.menuStartFirmwareUpgrade->trigger();
    // The second Start shows nothing new: the list still holds the message once.
    QCOMPARE(bench.editor.dialogs.messages(),
        (QStringList { DeviceLink::kBootloaderSucceeded, PedalBackupMenu::kNothingToBackUp }));
    QVERIFY(backups(bench.editor).isEmpty());
    // With Read back unticked, the completion message must be kCompleteNotReadBack.
    bench.window().chkReadBack->setChecked(false);
    bench.window().btnUpgradeFirmware->click();
    checkUpgradedTo12(bench, false);
}

void TestFirmwareUpgrade::answeringNoSendsOnlyBypass()
{
    Bench bench(10);
    TformMain &main = bench.main();
    main.menuConnect->trigger();
    bench.bridge.pedal().clearCommandLog();
    // The No is queued for the question Upgrade Mode asks.
    bench.editor.dialogs.queueAnswer(Dialogs::Answer::No);
    main.menuFirmwareUpgradeMode->trigger();
    // After No, only "\x0D\x01" follows the backup; the upgrade-mode command is never sent and the
    // pedal stays in normal mode.
    QCOMPARE(afterBackup(bench.bridge.pedal().commandLog()),
        QList<QByteArray> { QByteArray("\x0D\x01") });
    QVERIFY(!main.menuFirmwareUpgradeMode->isChecked());
    QVERIFY(!bench.context().session.upgradeMode());
    QCOMPARE(bench.bridge.pedal().mode(), SimulatedPedal::Mode::Normal);
}

void TestFirmwareUpgrade::failedConnectionRestoresTheLine()
{
    Bench bench(12);
    PedalFaults faults;
    // The bootloader never answers the synchronisation byte.
    faults.bootloader = { BootloaderFault::Step::Sync, BootloaderFault::Kind::Silence, 0, -1 };
    bench.bridge.pedal().setFaults(faults);
    TformMain &main = bench.main();
    main.menuConnect->trigger();
    bench.editor.dialogs.clear();
    main.menuFirmwareUpgradeMode->trigger();
    QCOMPARE(bench.editor.dialogs.messages(), QStringList { FirmwareTexts::kConnectFailed });
    QVERIFY(!main.menuStartFirmwareUpgrade->isEnabled());
    // The failed connection sets Parity back to 0, both on the bridge and in the transport's own
    // field.
    QCOMPARE(bench.bridge.lineSettings().parity, quint8(0));
    QCOMPARE(bench.context().transport.Parity, quint8(0));
}

void TestFirmwareUpgrade::turningTheModeOffSendsNothing()
{
    Bench bench(12);
    TformMain &main = bench.main();
    main.menuConnect->trigger();
    main.menuFirmwareUpgradeMode->trigger();
    QVERIFY(main.menuStartFirmwareUpgrade->isEnabled());
    bench.bridge.pedal().clearCommandLog();
    // The bootloader bytes are saved so the test can show that unticking the mode sends nothing,
    // not even a synchronisation byte.
    const QByteArray heard = bench.bridge.pedal().bootloaderBytes();
    main.menuFirmwareUpgradeMode->trigger();
    QVERIFY(!main.menuFirmwareUpgradeMode->isChecked());
    QVERIFY(!bench.context().session.upgradeMode());
    QVERIFY(!main.menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(bench.bridge.pedal().commandLog().isEmpty());
    QCOMPARE(bench.bridge.pedal().bootloaderBytes(), heard);
    QCOMPARE(bench.bridge.lineSettings().parity, quint8(0));
}

void TestFirmwareUpgrade::failedUpgradeCanRunAgainAtOnce()
{
    Bench bench(9);
    TformMain &main = bench.main();
    main.menuConnect->trigger();
    main.menuFirmwareUpgradeMode->trigger();
    main.menuStartFirmwareUpgrade->trigger();
    PedalFaults faults;
    // The bootloader refuses the erase request.
    faults.bootloader = { BootloaderFault::Step::EraseRequest, BootloaderFault::Kind::Nack, 0, -1 };
    bench.bridge.pedal().setFaults(faults);
    bench.editor.dialogs.clear();
    bench.window().btnUpgradeFirmware->click();
    QCOMPARE(bench.editor.dialogs.messages().size(), 1);
    // The message starts with kStepFailed filled in with "the erase" and 3, and it ends by
    // offering to run again.
    QVERIFY(bench.editor.dialogs.messages().at(0).startsWith(
        FirmwareTexts::kStepFailed.arg(QStringLiteral("the erase")).arg(3)));
    QVERIFY(bench.editor.dialogs.messages().at(0).endsWith(FirmwareTexts::kRunAgain));
    // The window stays open with its button enabled and the mode still on, so a second click can
    // run again without entering the mode anew.
    QVERIFY(bench.window().isVisible());
    QVERIFY(bench.window().btnUpgradeFirmware->isEnabled());
    QVERIFY(main.centralWidget()->isEnabled());
    QVERIFY(bench.context().session.upgradeMode());
    QVERIFY(main.menuStartFirmwareUpgrade->isEnabled());

    bench.bridge.pedal().setFaults({});
    bench.window().btnUpgradeFirmware->click();
    checkUpgradedTo12(bench);
}

void TestFirmwareUpgrade::closingDuringAnUpgrade_data()
{
    // The rows cover closing either window at chunk 20, with Yes to stop or No to go on.
    QTest::addColumn<bool>("mainWindow");
    QTest::addColumn<bool>("insist");
    QTest::newRow("firmware window, stop") << false << true;
    QTest::newRow("firmware window, go on") << false << false;
    QTest::newRow("main window, stop") << true << true;
    QTest::newRow("main window, go on") << true << false;
}

void TestFirmwareUpgrade::closingDuringAnUpgrade()
{
    QFETCH(bool, mainWindow);
    QFETCH(bool, insist);
    Bench bench(9);
    TformMain &main = bench.main();
    main.show();
    main.menuConnect->trigger();
    main.menuFirmwareUpgradeMode->trigger();
    main.menuStartFirmwareUpgrade->trigger();
    bench.editor.dialogs.clear();
    TformFirmwareUpgrade &window = bench.window();
    int lastChunk = -1;
    window.upgrade().client().onChunk = [&](int chunk) {
        lastChunk = chunk;
        if (chunk == 20) {
            // The answer is queued before the close, since the close asks kStopQuestion while the
            // upgrade is running.
            bench.editor.dialogs.queueAnswer(insist ? Dialogs::Answer::Yes : Dialogs::Answer::No);
            mainWindow ? main.close() : window.close();
        }
    };
    window.btnUpgradeFirmware->click();
    if (!insist) {
        // Gone on to its end, the upgrade offers the backup made before it.
        QCOMPARE(bench.editor.dialogs.questions(),
            (QStringList {
                FirmwareTexts::kStopQuestion, PedalBackupMenu::kAskRestoreAfterUpgrade }));
        checkUpgradedTo12(bench);
        QVERIFY(main.isVisible());
        return;
    }
    QCOMPARE(bench.editor.dialogs.questions(), QStringList { FirmwareTexts::kStopQuestion });
    // With Yes, no chunk after 20 was written.
    QCOMPARE(lastChunk, 20);
    QCOMPARE(bench.editor.dialogs.messages(),
        QStringList { FirmwareTexts::kStopped + FirmwareTexts::kRunAgain });
    QCOMPARE(bench.bridge.pedal().mode(), SimulatedPedal::Mode::Bootloader);
    // QTRY_COMPARE gives the close time to take effect. The main window goes only when it was the
    // one closed.
    QTRY_COMPARE(main.isVisible(), !mainWindow);
    if (!mainWindow) {
        QVERIFY(!window.isVisible());
        // Opened again, the upgrade runs to its end.
        window.upgrade().client().onChunk = {};
        main.menuStartFirmwareUpgrade->trigger();
        window.btnUpgradeFirmware->click();
        checkUpgradedTo12(bench);
    }
}

void TestFirmwareUpgrade::linkFindsAPedalLeftInItsBootloader_data()
{
    QTest::addColumn<bool>("cut"); // the cable pulled mid-write, else the bootloader refused
    QTest::addColumn<bool>("open"); // the player takes the offered upgrade
    QTest::newRow("cable pulled, upgrade taken") << true << true;
    QTest::newRow("write refused, upgrade taken") << false << true;
    QTest::newRow("cable pulled, upgrade declined") << true << false;
}

void TestFirmwareUpgrade::linkFindsAPedalLeftInItsBootloader()
{
    QFETCH(bool, cut);
    QFETCH(bool, open);
    // An upgrade that stops in the middle of writing leaves part of the new firmware in flash.
    QByteArray halfWritten;
    {
        // The first bench ends with this scope. Only its flash contents carry over into the
        // second.
        Bench first(9);
        if (cut) {
            TformMain &main = first.main();
            main.menuConnect->trigger();
            main.menuFirmwareUpgradeMode->trigger();
            main.menuStartFirmwareUpgrade->trigger();
            // The cable is pulled at chunk 100.
            first.window().upgrade().client().onChunk = [&](int chunk) {
                if (chunk == 100)
                    first.bridge.unplug();
            };
            first.window().btnUpgradeFirmware->click();
        } else {
            failUpgradeHalfWay(first);
        }
        halfWritten = first.bridge.pedal().bootloader().flash();
        const QByteArray image = SimulatedPedal::carriedFirmware(12);
        QVERIFY(halfWritten.left(image.size()) != image);
        // The acknowledged prefix is 25600 bytes after the pull and 2560 after the refusal.
        const int written = (cut ? 100 : 10) * 256; // the chunks acknowledged before it stopped
        QCOMPARE(halfWritten.left(written), image.left(written));
    }

    // Plugged in again (or linked again, without Upgrade Mode), the pedal waits in its
    // bootloader with that flash; the player only chooses Link.
    Bench second(9, true);
    // The second pedal starts in its bootloader, holding the half-written flash.
    QVERIFY(second.bridge.pedal().bootloader().loadFlash(halfWritten));
    second.editor.dialogs.queueAnswer(open ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    TformMain &main = second.main();
    main.menuConnect->trigger();
    // Link finds the bootloader and asks once, naming Firmware_12.
    QCOMPARE(second.editor.dialogs.questions(),
        QStringList { FirmwareTexts::kFoundInBootloader.arg("Firmware_12") });
    // Neither "no reply" nor anything else was said; opening the upgrade says that it runs
    // without a backup.
    QCOMPARE(second.editor.dialogs.messages(),
        open ? QStringList { PedalBackupMenu::kNothingToBackUp } : QStringList());
    QVERIFY(main.menuFirmwareUpgradeMode->isChecked());
    QVERIFY(main.menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(!main.btnRequest->isEnabled());
    // The line keeps Parity 2, the same value BootloaderLine loads in the exchange test.
    QCOMPARE(second.bridge.lineSettings().parity, quint8(2));
    QCOMPARE(second.window().isVisible(), open);
    if (!open) {
        // After a No, Start still opens the window, and only then says that there is nothing to
        // back up.
        main.menuStartFirmwareUpgrade->trigger();
        QCOMPARE(
            second.editor.dialogs.messages(), QStringList { PedalBackupMenu::kNothingToBackUp });
    }
    QVERIFY(second.window().isVisible());
    QCOMPARE(second.window().cmbFirmwareChoose->currentText(), QStringLiteral("Firmware_12"));
    second.window().btnUpgradeFirmware->click();
    checkUpgradedTo12(second);
}

void TestFirmwareUpgrade::upgradeModeAgainAfterAFailedUpgrade_data()
{
    // Both rows have the editor already knowing the pedal waits in its bootloader.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    // Whether the editor knows that the pedal waits in its bootloader: then only the
    // synchronisation byte is sent, and nothing is asked.
    QTest::addColumn<bool>("known");
    QTest::newRow("Upgrade Mode off and on") << "mode" << FirmwareTexts::kConnectSucceeded << true;
    QTest::newRow("Unlink and Link") << "relink" << DeviceLink::kBootloaderSucceeded << true;
}

void TestFirmwareUpgrade::upgradeModeAgainAfterAFailedUpgrade()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    QFETCH(bool, known);
    Bench bench(9);
    TformMain &main = bench.main();
    failUpgradeHalfWay(bench);
    // A failed QVERIFY inside the helper returns only from the helper, so the test has to stop
    // here itself.
    if (QTest::currentTestFailed())
        return;
    // The bytes heard so far are saved, so only what the re-entry sends is compared.
    const QByteArray heard = bench.bridge.pedal().bootloaderBytes();

    if (path == QLatin1String("mode")) {
        main.menuFirmwareUpgradeMode->trigger();
        QVERIFY(!main.menuFirmwareUpgradeMode->isChecked());
        bench.editor.dialogs.clear();
        main.menuFirmwareUpgradeMode->trigger();
    } else if (path == QLatin1String("relink")) {
        main.menuDisconnect->trigger();
        bench.editor.dialogs.clear();
        main.menuConnect->trigger();
    } else {
        main.menuFirmwareUpgradeMode->trigger();
        main.menuDisconnect->trigger();
        main.menuConnect->trigger();
        bench.editor.dialogs.clear();
        main.menuFirmwareUpgradeMode->trigger();
    }

    QCOMPARE(bench.editor.dialogs.messages(), QStringList { message });
    QVERIFY(main.menuFirmwareUpgradeMode->isChecked());
    QVERIFY(main.menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(!main.btnRequest->isEnabled());
    QVERIFY(!main.btnUpload->isEnabled());
    if (known) {
        QVERIFY(bench.editor.dialogs.questions().isEmpty());
        // Re-entry sends only one more synchronisation byte, 0x7F.
        QCOMPARE(bench.bridge.pedal().bootloaderBytes().mid(heard.size()), QByteArray("\x7F"));
    } else {
        QCOMPARE(
            bench.editor.dialogs.questions(), QStringList { FirmwareTexts::kEnterUpgradeMode });
    }

    // The erased pedal is upgraded by the path the player just took.
    main.menuStartFirmwareUpgrade->trigger();
    bench.window().btnUpgradeFirmware->click();
    checkUpgradedTo12(bench);

    // The new firmware runs: entering the mode again asks the pedal by command once more.
    bench.editor.dialogs.clear();
    // The pedal now runs firmware 12 in normal mode, so the mode asks by command again.
    main.menuFirmwareUpgradeMode->trigger();
    QCOMPARE(bench.editor.dialogs.questions(), QStringList { FirmwareTexts::kEnterUpgradeMode });
    QCOMPARE(bench.editor.dialogs.messages(), QStringList { FirmwareTexts::kConnectSucceeded });
}

void TestFirmwareUpgrade::pulledCableMidUpgrade()
{
    Bench bench(9);
    TformMain &main = bench.main();
    main.menuConnect->trigger();
    main.menuFirmwareUpgradeMode->trigger();
    main.menuStartFirmwareUpgrade->trigger();
    bench.editor.dialogs.clear();
    TformFirmwareUpgrade &window = bench.window();
    window.upgrade().client().onChunk = [&](int chunk) {
        if (chunk == 50)
            bench.bridge.unplug();
    };
    window.btnUpgradeFirmware->click();
    window.upgrade().client().onChunk = {};
    // The wait lets queued events run, so the link can react to the lost line.
    QTest::qWait(50);
    // The transport said that the line is gone, once; the link let go of it.
    QCOMPARE(bench.editor.dialogs.messages().size(), 1);
    QVERIFY(!bench.context().session.isLinked());
    QVERIFY(!main.menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(window.isVisible());
    QVERIFY(window.btnUpgradeFirmware->isEnabled());

    // Upgrade Firmware now says why it cannot run and what to do.
    bench.editor.dialogs.clear();
    window.btnUpgradeFirmware->click();
    // Without a link the button only says what to do, and nothing is sent.
    QCOMPARE(bench.editor.dialogs.messages(), QStringList { FirmwareTexts::kUpgradeNeedsLink });

    // Doing so: plugged in with SHIFT held, Scan links it with Upgrade Mode still ticked.
    bench.bridge.plugIn();
    bench.bridge.pedal().enterBootloader();
    QVERIFY(main.menuFirmwareUpgradeMode->isChecked());
    bench.editor.dialogs.clear();
    main.menuScan->trigger();
    // Scan links with Upgrade Mode still ticked and reports the bootloader link.
    QCOMPARE(bench.editor.dialogs.messages(), QStringList { DeviceLink::kBootloaderSucceeded });
    main.menuStartFirmwareUpgrade->trigger();
    window.btnUpgradeFirmware->click();
    checkUpgradedTo12(bench);
}

void TestFirmwareUpgrade::legacyChoiceEndsWithTheMode_data()
{
    QTest::addColumn<bool>("upgrade");
    QTest::newRow("mode turned off") << false;
    QTest::newRow("upgrade done") << true;
}

void TestFirmwareUpgrade::legacyChoiceEndsWithTheMode()
{
    QFETCH(bool, upgrade);
    // No status read yet: Upgrade Mode takes the legacy path.
    Bench bench(upgrade ? 5 : 12, upgrade);
    TformMain &main = bench.main();
    main.menuFirmwareUpgradeMode->trigger();
    QVERIFY(bench.context().session.legacyUpgradeMode());
    if (upgrade) {
        main.menuConnect->trigger();
        main.menuStartFirmwareUpgrade->trigger();
        bench.window().btnUpgradeFirmware->click();
        checkUpgradedTo12(bench);
        main.menuDisconnect->trigger();
    } else {
        main.menuFirmwareUpgradeMode->trigger();
        QVERIFY(!main.menuFirmwareUpgradeMode->isChecked());
    }
    // The legacy flag is cleared both after a finished upgrade and after the mode is turned off.
    QVERIFY(!bench.context().session.legacyUpgradeMode());

    // Link asks for the status again.
    bench.bridge.pedal().clearCommandLog();
    bench.editor.dialogs.clear();
    main.menuConnect->trigger();
    // Link sends the status request again, so the editor learns that the pedal now runs firmware
    // 12.
    QVERIFY(bench.bridge.pedal().commandLog().contains(QByteArray("\x02\x00", 2)));
    QVERIFY2(bench.editor.dialogs.messages().isEmpty(),
        qPrintable(bench.editor.dialogs.messages().join('|')));
    QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
}

void TestFirmwareUpgrade::upgradeModeEntryMeetsAnotherClick_data()
{
    QTest::addColumn<bool>("unlink"); // otherwise Request
    QTest::addColumn<int>("afterMs"); // after the question was shown, open for 150 ms
    // After the answer the editor waits 100 ms for the bootloader to start.
    QTest::newRow("Unlink while the question is open") << true << 50;
    // Request fires at 190 ms, 40 ms after the 150 ms question closes, inside the 100 ms wait that
    // follows.
    QTest::newRow("Request while the bootloader starts") << false << 190;
}

void TestFirmwareUpgrade::upgradeModeEntryMeetsAnotherClick()
{
    QFETCH(bool, unlink);
    QFETCH(int, afterMs);
    Bench bench(12);
    TformMain &main = bench.main();
    main.menuConnect->trigger();
    QVERIFY(main.btnRequest->isEnabled());
    // The effect window's write from filling it goes out first.
    ParameterWriter &writer = bench.context().writer;
    // This waits up to 5 s for the pending dial write, so it does not land in the command log that
    // is compared.
    QVERIFY(Wait::until([&] { return !writer.hasPendingDial(); }, 5s));
    bench.bridge.pedal().clearCommandLog();
    ScriptedDialogs &dialogs = bench.editor.dialogs;
    dialogs.clear();
    dialogs.setOpenTime(150ms);
    dialogs.onShown = [&](const QString &text) {
        if (text != FirmwareTexts::kEnterUpgradeMode)
            return;
        // PreciseTimer keeps the firing time close to afterMs, which both rows depend on.
        QTimer::singleShot(afterMs, Qt::PreciseTimer, &main, [&] {
            if (unlink)
                main.menuDisconnect->trigger();
            else
                main.btnRequest->click();
        });
    };
    main.menuFirmwareUpgradeMode->trigger();
    dialogs.onShown = {};
    // The wait lets the exchange finish before busy is checked.
    QTest::qWait(50);

    QCOMPARE(dialogs.questions(), QStringList { FirmwareTexts::kEnterUpgradeMode });
    const QList<QByteArray> heard = afterBackup(bench.bridge.pedal().commandLog());
    if (unlink) {
        // The pedal was let go while the question was open: nothing more is sent or said.
        QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join('|')));
        // Unlinking while the question is open leaves only "\x0D\x01" after the backup: no
        // upgrade-mode command and no message.
        QCOMPARE(heard, QList<QByteArray> { QByteArray("\x0D\x01") });
        QCOMPARE(bench.bridge.pedal().mode(), SimulatedPedal::Mode::Normal);
        QVERIFY(!main.menuFirmwareUpgradeMode->isChecked());
        QVERIFY(!bench.context().session.upgradeMode());
        QVERIFY(!bench.context().session.isLinked());
    } else {
        // The click found the exchange busy: only the synchronisation byte reached the
        // bootloader.
        QCOMPARE(dialogs.messages(), QStringList { FirmwareTexts::kConnectSucceeded });
        QCOMPARE(
            heard, (QList<QByteArray> { QByteArray("\x0D\x01"), SimulatedPedal::kUpgradeCommand }));
        QCOMPARE(bench.bridge.pedal().bootloaderBytes(), QByteArray("\x7F"));
        QVERIFY(main.menuStartFirmwareUpgrade->isEnabled());
    }
    // Either way the exchange is no longer busy afterwards.
    QVERIFY(!bench.context().exchange.isBusy());
}

void TestFirmwareUpgrade::backupBeforeAndRestoreAfter_data()
{
    QTest::addColumn<bool>("restore"); // the answer to the question after the upgrade
    QTest::newRow("restored") << true;
    QTest::newRow("not restored") << false;
}

void TestFirmwareUpgrade::backupBeforeAndRestoreAfter()
{
    QFETCH(bool, restore);
    Bench bench(9);
    SimulatedPedal &pedal = bench.bridge.pedal();
    // One held value is set for each of the Sound::kWords parameter words.
    const Sound::Words held { 0x100000, 0x200000, 0x300000, 0x000000, 0x600000, 7, 3, 0x7FE000, 1,
        4, 0x500000, 0x455558, 0x002000, 1, 1, 0x010000, 1, 1, 0x030000 };
    for (int k = 0; k < Sound::kWords; ++k)
        pedal.setParameterWord(k, held[std::size_t(k)]);
    storeByte(pedal, SimulatedPedal::kEeMidiChannel, 5);
    storeByte(pedal, SimulatedPedal::kEeTuning, 2);
    storeByte(pedal, SimulatedPedal::kEeFootswitchMode, 3);
    // The status decoded before the upgrade is the reference that a restore must bring back.
    const StatusBlock before = *StatusBlock::decode(pedal.statusValues());
    TformMain &main = bench.main();
    ScriptedDialogs &dialogs = bench.editor.dialogs;
    main.menuConnect->trigger();
    dialogs.clear();
    main.menuFirmwareUpgradeMode->trigger();
    QCOMPARE(backups(bench.editor).size(), 1);

    // The simulated bootloader keeps the EEPROM and the sound over an upgrade; the pedal is
    // made to lose them here, as a firmware that lays its memory out anew would.
    const SimulatedPedal fresh;
    for (int k = 0; k < Sound::kWords; ++k)
        pedal.setParameterWord(k, fresh.parameterWord(k));
    pedal.setEeprom(fresh.eeprom());
    const StatusBlock lost = *StatusBlock::decode(pedal.statusValues());
    // Both the sound and the settings now differ, so the effect of a restore, or its absence, can
    // be observed.
    QVERIFY(lost.sound != before.sound);
    QVERIFY(PedalBackup::settingsOf(lost) != PedalBackup::settingsOf(before));

    main.menuStartFirmwareUpgrade->trigger();
    // The answer is queued for the restore question asked after the upgrade.
    dialogs.queueAnswer(restore ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    bench.window().btnUpgradeFirmware->click();
    checkUpgradedTo12(bench);
    QCOMPARE(dialogs.questions(),
        (QStringList {
            FirmwareTexts::kEnterUpgradeMode, PedalBackupMenu::kAskRestoreAfterUpgrade }));
    const StatusBlock after = *StatusBlock::decode(pedal.statusValues());
    const QString folder
        = QDir(bench.editor.productFolder())
              .filePath(PedalBackup::kFolderName + '/' + backups(bench.editor).at(0));
    // The kRestored message, with the backup folder in native separators, appears only when Yes
    // was given.
    QCOMPARE(dialogs.messages().contains(
                 PedalBackupMenu::kRestored.arg(QDir::toNativeSeparators(folder))),
        restore);
    QVERIFY(!dialogs.messages().contains(PedalBackupMenu::kNothingToBackUp));
    QCOMPARE(after.sound == before.sound, restore);
    QCOMPARE(PedalBackup::settingsOf(after) == PedalBackup::settingsOf(before), restore);
    QCOMPARE(after.firmware, 12);
    // After a restore, MIDI channel item 5 is checked, matching the 5 stored at kEeMidiChannel.
    if (restore) // the windows show what the pedal holds now
        QVERIFY(main.MIDIchannelItems.at(5)->isChecked());
    QVERIFY(bench.context().session.isPolling());
}

void TestFirmwareUpgrade::failedBackupAsksFirst_data()
{
    QTest::addColumn<bool>("upgradeAnyway");
    QTest::newRow("No: no upgrade") << false;
    QTest::newRow("Yes: upgrade without a backup") << true;
}

void TestFirmwareUpgrade::failedBackupAsksFirst()
{
    QFETCH(bool, upgradeAnyway);
    Bench bench(10);
    TformMain &main = bench.main();
    ScriptedDialogs &dialogs = bench.editor.dialogs;
    main.menuConnect->trigger();
    dialogs.clear();
    bench.bridge.pedal().clearCommandLog();
    dialogs.queueAnswer(upgradeAnyway ? Dialogs::Answer::Yes : Dialogs::Answer::No);
    {
        // FullDisk lasts only for this scope, so the backup fails while later steps can still
        // write.
        const FullDisk full;
        main.menuFirmwareUpgradeMode->trigger();
    }
    QVERIFY(backups(bench.editor).isEmpty());
    QVERIFY(!dialogs.questions().isEmpty());
    const QString asked = dialogs.questions().at(0);
    // The question starts with kNotSaved up to its first % and ends by asking whether to upgrade
    // without a backup.
    QVERIFY2(asked.startsWith(PedalBackup::kNotSaved.section('%', 0, 0))
            && asked.endsWith(QStringLiteral("Upgrade without a backup?")),
        qPrintable(asked));
    const QList<QByteArray> heard = afterBackup(bench.bridge.pedal().commandLog());
    if (!upgradeAnyway) {
        QCOMPARE(dialogs.questions().size(), 1);
        // With No, nothing follows the backup reads: no command, no mode change, and polling goes
        // on.
        QVERIFY(heard.isEmpty());
        QVERIFY(!main.menuFirmwareUpgradeMode->isChecked());
        QVERIFY(!bench.context().session.upgradeMode());
        QCOMPARE(bench.bridge.pedal().mode(), SimulatedPedal::Mode::Normal);
        QVERIFY(bench.context().session.isPolling());
        return;
    }
    // With Yes, the usual question follows, and the pedal hears "\x0D\x01" and then the
    // upgrade-mode command.
    QCOMPARE(dialogs.questions(), (QStringList { asked, FirmwareTexts::kEnterUpgradeMode }));
    QCOMPARE(
        heard, (QList<QByteArray> { QByteArray("\x0D\x01"), SimulatedPedal::kUpgradeCommand }));
    // The player knows already: nothing more is said, and nothing offered afterwards.
    main.menuStartFirmwareUpgrade->trigger();
    bench.window().btnUpgradeFirmware->click();
    checkUpgradedTo12(bench);
    QVERIFY(!dialogs.messages().contains(PedalBackupMenu::kNothingToBackUp));
    QVERIFY(!dialogs.questions().contains(PedalBackupMenu::kAskRestoreAfterUpgrade));
}

QTEST_MAIN(TestFirmwareUpgrade)
#include "tst_firmware_upgrade.moc"
