/*
 * Drives the editor against the simulated pedal through LinkedEditor. It checks how the effect
 * window, the main window's buttons and menus, the dialogs and the console log follow what the
 * pedal holds and what the player does. Each test first sets up the pedal (parameter words, raw
 * messages, EEPROM bytes, versions or faults), then calls start and link. Most then wait with
 * settle before acting, because link itself sends commands. Clearing the pedal's command log or
 * the recorded dialogs after that setup isolates what one action causes. Data slots feed row
 * tables for the version gates, failed requests, EEPROM decoders and effect-list clicks.
 */
#include "session/LinkSession.h"
#include "editor/EditorState.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "fxwindow/TformFXsettings.h"
#include "fx/ParameterWriter.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/bridges/SimulatedBridge.h"
#include "looks/RotaryDial.h"
#include "looks/ToggleSwitch.h"
#include "looks/WindowStyles.h"
#include "platform/Wait.h"
#include "session/VersionGate.h"
#include "support/EditorHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace std::chrono_literals;

// Each slot is one case with its own LinkedEditor; the _data slots feed rows to their namesakes.
class TestEffectEditing : public QObject
{
    Q_OBJECT

private slots:
    void linkFillsTheWindowFromThePedal();
    void versionGates_data();
    void versionGates();
    void requestButtonKeepsTheWindowQuiet();
    void failedRequestLeavesTheWindowLive_data();
    void failedRequestLeavesTheWindowLive();
    void mainWindowDecoders_data();
    void mainWindowDecoders();
    void controlsChangeThePedal();
    void assignAndFootswitchReachThePedal();
    void unlinkDuringAssignKeepsTheButtonOff();
    void effectListClickWhileUnlinked();
    void windowsThatStartHiddenTakeTheSavedLook();
    void effectListClickWhileLinked_data();
    void effectListClickWhileLinked();
};

void TestEffectEditing::linkFillsTheWindowFromThePedal()
{
    // Pedal state is set before start and link, so the first read at link time is what fills the
    // window.
    LinkedEditor e;
    e.pedal().setParameterWord(0, 0x7FE000); // Dry at its maximum
    e.pedal().setParameterWord(5, 24);       // Low Pass at its last step
    e.pedal().setParameterWord(4, 0x400000); // Wave on
    e.pedal().receive(QByteArray::fromHex("0D01"));   // bypassed
    e.pedal().receive(QByteArray::fromHex("080101")); // short: change preset, long: bypass
    e.pedal().receive(QByteArray::fromHex("0705"));   // MIDI channel 5
    e.pedal().receive(QByteArray::fromHex("1001"));   // store the bypass state
    e.pedal().receive(QByteArray::fromHex("0FBA0203040506B3")); // low instrument range
    e.start();
    e.link();

    QVERIFY(e.fx().isVisible());
    QCOMPARE(e.fx().windowTitle(), QStringLiteral("Brumo MK3 0013"));
    // The effect window opens just to the right of the main window's frame.
    QCOMPARE(e.fx().x(), e.main().frameGeometry().left() + e.main().frameGeometry().width());
    QVERIFY(e.fx().dialDry->isEnabled());
    // Dry's maximum word and Low Pass's last step both show as an angle of -45.
    QCOMPARE(e.fx().dialDry->angle(), -45);
    QCOMPARE(e.fx().dialLowPass->angle(), -45);
    QVERIFY(e.fx().swtWave->isChecked());
    QVERIFY(e.fx().swtBypass->isChecked());
    QVERIFY(e.fx().chkChangePresetShortPress->isChecked());
    QVERIFY(e.fx().chkBypassLongPress->isChecked());
    // Only the item at index 5 is ticked; index 0 stays clear.
    QVERIFY(e.main().MIDIchannelItems.at(5)->isChecked());
    QVERIFY(!e.main().MIDIchannelItems.at(0)->isChecked());
    QVERIFY(e.editor.log().contains(QStringLiteral("MIDI channel: 5")));
    QVERIFY(e.main().menuLow->isChecked());
    QVERIFY(e.main().menuStoreBypassStatus->isChecked());
    // Parameter words are logged as eight upper-case hex digits after a tab, so 0x7FE000 becomes
    // 007FE000.
    QVERIFY(e.editor.log().contains(QStringLiteral("Effect Number: 00")));
    QVERIFY(e.editor.log().contains(QStringLiteral("Dry: \t007FE000")));
    // Loading from the device has finished once link returns, and polling is on.
    QCOMPARE(e.editor.app->context().state.LoadingFromDevice, false);
    QVERIFY(e.editor.app->context().session.isPolling());
    QVERIFY(e.editor.dialogs.messages().isEmpty());
}

void TestEffectEditing::versionGates_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("algorithm");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("windowOpen");
    QTest::addColumn<bool>("requestEnabled");
    QTest::addColumn<bool>("uploadEnabled");
    // Firmware 11 stops at the firmware gate: both messages show, no window opens, and Request,
    // Assign and Upload are all off.
    QTest::newRow("firmware 11")
        << 11 << 13
        << QStringList{"A firmware upgrade is required. Upgrade to Firmware 12",
                       "If current firmware is below 9 follow legacy firmware upgrade mode:\r\n"
                       "1) close editor application and disconnect pedal from USB\r\n"
                       "2) hold shift button while connecting pedal to USB\r\n"
                       "3) start application, check Firmware Upgrade Mode in Firmware Upgrade "
                       "menu\r\n"
                       "4) clink Link under Connection menu\r\n"
                       "5) go to Firmware Upgrade menu again and select Firmware Upgrade\r\n"
                       "\r\n"
                       "If current firmware is 9 or above go to Firmware Upgrade menu and follow "
                       "instructions."}
        << false << false << false;
    // With firmware 12, algorithm 12 is older than the editor's and only Upload stays on; 13 and
    // 14 pass with no message.
    QTest::newRow("algorithm 12")
        << 12 << 12
        << QStringList{"Upload the latest version of Brumo MK3 algorithm:\r\nUpload Brumo MK3 0013"}
        << false << false << true;
    QTest::newRow("algorithm 13") << 12 << 13 << QStringList{} << true << true << true;
    QTest::newRow("algorithm 14") << 12 << 14 << QStringList{} << true << true << true;
}

void TestEffectEditing::versionGates()
{
    QFETCH(int, firmware);
    QFETCH(int, algorithm);
    QFETCH(QStringList, messages);
    QFETCH(bool, windowOpen);
    QFETCH(bool, requestEnabled);
    QFETCH(bool, uploadEnabled);
    LinkedEditor e;
    e.pedal().setFirmwareVersion(firmware);
    e.pedal().setAlgorithmVersion(algorithm);
    e.start();
    e.main().show();
    e.link();
    QCOMPARE(e.editor.dialogs.messages(), messages);
    QCOMPARE(e.fx().isVisible(), windowOpen);
    QCOMPARE(e.main().btnRequest->isEnabled(), requestEnabled);
    // Assign follows the same gate as Request, so both share one column.
    QCOMPARE(e.main().btnAssign->isEnabled(), requestEnabled);
    QCOMPARE(e.main().btnUpload->isEnabled(), uploadEnabled);
    // Polling runs exactly when the effect window opened.
    QCOMPARE(e.editor.app->context().session.isPolling(), windowOpen);
    QVERIFY(e.main().menuDisconnect->isEnabled()); // still linked whatever the outcome
    // The firmware label shows the pedal's number whichever gate stopped the link.
    QCOMPARE(e.main().lblFirmwareVersion->text(), QStringLiteral("Device Firmware: %1").arg(firmware));
}

void TestEffectEditing::requestButtonKeepsTheWindowQuiet()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle()); // Link's echo of the window's dials goes out first
    e.pedal().setParameterWord(0, 0x7FE000);
    e.pedal().receive(QByteArray::fromHex("0D01"));
    // Cleared after the pedal is changed, so the log holds only what Request sends.
    e.pedal().clearCommandLog();
    e.main().btnRequest->click();
    QVERIFY(e.settle());
    // The window shows the pedal's state and nothing was echoed back but the request itself.
    QCOMPARE(e.fx().dialDry->angle(), -45);
    QVERIFY(e.fx().swtBypass->isChecked());
    QCOMPARE(e.pedal().commandLog(), QList<QByteArray>{QByteArray::fromHex("0200")});
    QCOMPARE(e.editor.app->context().state.LoadingFromDevice, false);
}

void TestEffectEditing::failedRequestLeavesTheWindowLive_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<int>("effect");
    QTest::addColumn<QString>("message");
    // silent makes the pedal give no reply; effect 7 gives a reply naming an effect the editor
    // lacks.
    QTest::newRow("no reply")
        << true << 0
        << "The pedal did not answer the status request. Check that it is powered and "
           "connected, then choose Request again.";
    QTest::newRow("effect not carried")
        << false << 7 << QStringLiteral("The pedal holds effect number 7, which this editor does not carry.");
}

void TestEffectEditing::failedRequestLeavesTheWindowLive()
{
    QFETCH(bool, silent);
    QFETCH(int, effect);
    QFETCH(QString, message);
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    // Dialogs from link are cleared, so the list holds only the failed request's message.
    e.editor.dialogs.clear();
    PedalFaults faults;
    faults.silent = silent;
    e.pedal().setFaults(faults);
    e.pedal().setEffectNumber(effect);
    e.main().btnRequest->click();
    QCOMPARE(e.editor.dialogs.messages(), QStringList{message});
    QVERIFY(e.fx().isVisible());

    // The window was left as it was, and a dial still reaches the pedal.
    e.pedal().setFaults({});
    // With faults removed the dial's write gets through; -45 is Dry's maximum, 0x7FE000.
    e.fx().dialDry->setAngle(-45);
    QVERIFY(e.settle());
    QCOMPARE(e.pedal().parameterWord(0), 0x7FE000u);
}

void TestEffectEditing::mainWindowDecoders_data()
{
    // offset is an EEPROM byte from SimulatedPedal's constants; value is written there before a
    // Request.
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("midiTicked"); // the ticked MIDI item, or empty for none
    QTest::addColumn<int>("instrumentCode");
    QTest::addColumn<QString>("instrumentTicked");
    QTest::addColumn<QString>("storeBypassTicked");
    using P = SimulatedPedal;
    // The factory settings tick OMNI, standard range and "do not store".
    QTest::newRow("MIDI 255 is omni") << P::kEeMidiChannel << 0xFF << "OMNI" << 0xFF << "standard" << "no";
    QTest::newRow("MIDI 16") << P::kEeMidiChannel << 16 << "16" << 0xFF << "standard" << "no";
    // A channel above 16 that is not 255 unticks every MIDI item.
    QTest::newRow("MIDI 17 ticks nothing") << P::kEeMidiChannel << 17 << "" << 0xFF << "standard" << "no";
    QTest::newRow("instrument low") << P::kEeInstrument << 0xBA << "OMNI" << 0xBA << "low" << "no";
    // Instrument 0 sets the stored code to 0 yet leaves standard ticked, just as store bypass 2
    // leaves do-not-store ticked.
    QTest::newRow("instrument 0 keeps the ticks") << P::kEeInstrument << 0x00 << "OMNI" << 0x00 << "standard" << "no";
    QTest::newRow("store bypass") << P::kEeStoreBypass << 1 << "OMNI" << 0xFF << "standard" << "yes";
    QTest::newRow("store bypass 2 keeps the ticks") << P::kEeStoreBypass << 2 << "OMNI" << 0xFF << "standard" << "no";
}

void TestEffectEditing::mainWindowDecoders()
{
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(QString, midiTicked);
    QFETCH(int, instrumentCode);
    QFETCH(QString, instrumentTicked);
    QFETCH(QString, storeBypassTicked);
    LinkedEditor e;
    e.start();
    e.link(); // the factory settings first, so that the ticks a value keeps are known
    QVERIFY(e.settle());
    // Only one byte of the factory EEPROM changes, so every other expectation is the factory one.
    QByteArray eeprom = e.pedal().eeprom();
    eeprom[offset] = char(value);
    e.pedal().setEeprom(eeprom);
    e.main().btnRequest->click();

    QStringList ticked;
    // Collects every ticked item's text, so two ticks fail the comparison just as a wrong tick
    // does.
    for (QAction *item : std::as_const(e.main().MIDIchannelItems))
        if (item->isChecked())
            ticked << item->text();
    QCOMPARE(ticked, midiTicked.isEmpty() ? QStringList() : QStringList{midiTicked});
    QCOMPARE(int(e.editor.app->context().state.InstrumentRangeCode), instrumentCode);
    QCOMPARE(e.main().menuStandard->isChecked(), instrumentTicked == QStringLiteral("standard"));
    QCOMPARE(e.main().menuLow->isChecked(), instrumentTicked == QStringLiteral("low"));
    QCOMPARE(e.main().menuStoreBypassStatus->isChecked(), storeBypassTicked == QStringLiteral("yes"));
    QCOMPARE(e.main().menuDoNotStoreBypassStatus->isChecked(), storeBypassTicked == QStringLiteral("no"));
    // Only MIDI rows check the log line, which prints the byte in decimal.
    if (offset == SimulatedPedal::kEeMidiChannel)
        QVERIFY(e.editor.log().contains(QStringLiteral("MIDI channel: %1").arg(value)));
}

void TestEffectEditing::controlsChangeThePedal()
{
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    // Cleared after settle so only the dial's command is logged.
    e.pedal().clearCommandLog();

    e.fx().dialDry->setAngle(0);
    QVERIFY(e.settle());
    // An angle of 0 writes 0x6A8000 to parameter 0.
    QCOMPARE(e.pedal().parameterWord(0), quint32(0x6A8000));
    // The command takes the same form the console's raw send builds: 01, a four-digit address,
    // then an eight-digit word. Here that is address 0027 and word 006A8000.
    QCOMPARE(e.pedal().commandLog(), QList<QByteArray>{QByteArray::fromHex("01002700" "6A8000")});

    // Flipped from whatever state link left, so the test holds either way. On writes 0x400000 and
    // off writes 0x600000.
    e.fx().swtWave->setChecked(!e.fx().swtWave->isChecked());
    QCOMPARE(e.pedal().parameterWord(4), e.fx().swtWave->isChecked() ? 0x400000u : 0x600000u);

    // Index 24 of the wave pitch list writes 0x800000 to parameter 11.
    e.fx().cmbVariableWavePitch->setCurrentIndex(24);
    QCOMPARE(e.pedal().parameterWord(11), quint32(0x800000));

    e.fx().swtBypass->setChecked(!e.fx().swtBypass->isChecked());
    QCOMPARE(e.pedal().bypass(), e.fx().swtBypass->isChecked());
    // The last command is 0D01 when the switch ends on and 0D00 when it ends off.
    QCOMPARE(e.pedal().commandLog().last(),
             QByteArray::fromHex(e.fx().swtBypass->isChecked() ? "0D01" : "0D00"));
}

void TestEffectEditing::assignAndFootswitchReachThePedal()
{
    LinkedEditor e;
    e.start();
    e.link();
    e.fx().cmbAssignCtrlUNO->setCurrentIndex(3); // "Wave Clip"
    e.fx().cmbAssignRemote->setCurrentIndex(1);  // "Bypass"
    // The click asks the upload question, and the upload still goes on, since slot 0 is assigned
    // afterward.
    e.main().btnAssign->click();
    QCOMPARE(e.editor.dialogs.questions().last(), QStringLiteral("Upload Assignments?"));
    QVERIFY(e.pedal().isAssigned(0));
    // Wave Clip lands at address 0x00C6 in slot 0, and Bypass on the remote at 0xFFFE in slot 4.
    QCOMPARE(e.pedal().assignedAddress(0), quint16(0x00C6));
    QCOMPARE(e.pedal().assignedAddress(4), quint16(0xFFFE));

    e.fx().chkChangePresetShortPress->setChecked(true);
    e.fx().chkBypassLongPress->setChecked(true);
    e.main().btnSetFootswitchMode->click();
    // Short-press preset change together with long-press bypass gives footswitch mode 3.
    QCOMPARE(e.pedal().footswitchMode(), quint8(3));

    // What the pedal now reports comes back into a window reset to its defaults.
    e.fx().cmbAssignCtrlUNO->setCurrentIndex(0);
    e.fx().cmbAssignRemote->setCurrentIndex(0);
    e.fx().chkBypassShortPress->setChecked(true);
    e.fx().chkChangePresetLongPress->setChecked(true);
    // Request reads the pedal back, overwriting the controls just reset.
    e.main().btnRequest->click();
    QCOMPARE(e.fx().cmbAssignCtrlUNO->currentText(), QStringLiteral("Wave Clip"));
    QCOMPARE(e.fx().cmbAssignRemote->currentText(), QStringLiteral("Bypass"));
    QVERIFY(e.fx().chkChangePresetShortPress->isChecked());
    QVERIFY(e.fx().chkBypassLongPress->isChecked());
}

void TestEffectEditing::unlinkDuringAssignKeepsTheButtonOff()
{
    LinkedEditor e;
    e.start();
    e.link();
    // The player chooses Unlink while the Assign button rests after its upload.
    QTimer::singleShot(20, &e.main(), [&e] { e.main().menuDisconnect->trigger(); });
    // The click holds until the button's rest is over, so the 20 ms timer unlinks during it.
    e.main().btnAssign->click();
    QVERIFY(!e.editor.app->context().session.isLinked());
    // The end of the rest must not enable Assign again after the unlink.
    QVERIFY(!e.main().btnAssign->isEnabled());
}

void TestEffectEditing::windowsThatStartHiddenTakeTheSavedLook()
{
    LinkedEditor e;
    // The maker folder is made first, so the saved look file exists before start reads it.
    QVERIFY(QDir().mkpath(e.editor.makerFolder()));
    QFile saved(QDir(e.editor.makerFolder()).filePath(QString::fromLatin1(WindowStyles::kSettingsFileName)));
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.write("3");
    saved.close();
    e.start();
    e.main().show();
    QTest::qWait(50); // the main window's first frames, and whatever else start-up left to do
    e.link();
    QVERIFY(e.fx().isVisible());
    // Opens the console, another window that starts hidden.
    e.main().consoleRequested();
    QVERIFY(e.editor.app->console().isVisible());

    // Fresh widgets polished now take the style sheet currently in force, and the hidden windows'
    // widgets must match them.
    RotaryDial reference;
    reference.ensurePolished();
    QVERIFY(reference.knobColor().isValid());
    QCOMPARE(e.fx().dialDry->knobColor(), reference.knobColor());
    QGroupBox frame;
    // A combo parented to a group box gives the reference base color.
    auto *list = new QComboBox(&frame);
    frame.ensurePolished();
    QCOMPARE(e.fx().cmbAssignCtrlUNO->palette().color(QPalette::Base),
             list->palette().color(QPalette::Base));
    QCOMPARE(e.editor.app->console().palette().color(QPalette::Window),
             e.main().palette().color(QPalette::Window));
    // qApp's style sheet is process-wide, so it is cleared for the test functions that follow.
    qApp->setStyleSheet(QString());
}

void TestEffectEditing::effectListClickWhileUnlinked()
{
    LinkedEditor e;
    e.start();
    e.main().show();
    QListWidget *list = e.main().lstEffects;
    // The list holds one effect, and the latest algorithm version is 13, matching the title's
    // 0013.
    QCOMPARE(list->count(), 1);
    QCOMPARE(e.editor.app->context().state.LatestAlgorithmVersion, 13);
    const QRect rect = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    // Unlinked, the click still opens the window, but with its dials disabled.
    QVERIFY(e.fx().isVisible());
    QCOMPARE(e.fx().windowTitle(), QStringLiteral("Brumo MK3 0013"));
    QVERIFY(!e.fx().dialDry->isEnabled());
    const QStringList log = e.editor.log();
    QCOMPARE(log.mid(0, 3), (QStringList{"efx index :0", "selected effect name: Brumo MK3 0013",
                                         "resource name: Brumo_MK3_0013"}));
    // The fourth line starts with the effect file's first bytes.
    QVERIFY(log.at(3).startsWith(QStringLiteral("filecontent (first 128 bytes): 001100")));

    // The arrow keys only log and move the selection.
    e.editor.app->console().ConsolePrint(QStringLiteral("--"));
    // The "--" marker line fences off the earlier log, so the comparison covers only the keys'
    // lines.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Down);
    const QStringList after = e.editor.log();
    QCOMPARE(after.mid(after.indexOf(QStringLiteral("--")) + 1),
             (QStringList{"arrow up pressed", "arrow down pressed"}));
}

void TestEffectEditing::effectListClickWhileLinked_data()
{
    QTest::addColumn<QString>("deviceAlgorithm");
    // message is matched as a prefix; an empty one means no dialog at all.
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("message");
    QTest::newRow("current") << "0013" << true << QString();
    QTest::newRow("newer") << "0014" << true << QString();
    QTest::newRow("older") << "0012"
                           << false
                           << "Upload the latest version of Brumo MK3 algorithm:\r\nUpload Brumo MK3 0013";
    // A version that was never read, or is not a number, stops the window without taking the
    // buttons away.
    QTest::newRow("never read") << "" << false << VersionGate::kAlgorithmNotRead;
    QTest::newRow("not a number") << "00A3" << false << "The pedal reported the algorithm version";
}

void TestEffectEditing::effectListClickWhileLinked()
{
    QFETCH(QString, deviceAlgorithm);
    QFETCH(bool, opens);
    QFETCH(QString, message);

    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.editor.app->context().session.isLinked());
    // The window that link opened is closed, so only the click can make it visible again.
    e.fx().close();
    e.editor.dialogs.clear();
    // The version is written straight into the shared state, not read from the pedal.
    e.editor.app->context().state.DeviceAlgorithmVersion = deviceAlgorithm;

    QListWidget *list = e.main().lstEffects;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    QCOMPARE(e.fx().isVisible(), opens);
    const QStringList shown = e.editor.dialogs.messages();
    if (message.isEmpty()) {
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join('|')));
    } else {
        // Exactly one dialog, starting with the row's text.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
    }
    // Only an older algorithm takes the device buttons away.
    QCOMPARE(e.main().btnRequest->isEnabled(), deviceAlgorithm != QStringLiteral("0012"));
}

// QTEST_MAIN supplies main(); the .moc include carries the Q_OBJECT class's meta-object code.
QTEST_MAIN(TestEffectEditing)
#include "tst_effect_editing.moc"
