/*
 * Starts the editor through EditorHarness and checks the main window and what start-up does with
 * the settings files. This covers which windows exist and in what order, how the YES/NO flag files
 * and style.txt are read, and what happens when a settings path is a FIFO, a link to /dev/zero or
 * a folder. It also covers how USB detection through FakeBridge is shown and what the menus start
 * as and do when triggered. Each test builds its own harness, writes any settings before start(),
 * then inspects editor.main(), the dialog messages, the log and the opened URLs. A scoped FullDisk
 * object marks the span in which file writes are expected to fail, so the save-error paths can be
 * checked.
 */
#include "session/LinkSession.h"
#include "editor/SettingsFiles.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "link/UsbTransport.h"
#include "looks/LookMenu.h"
#include "support/EditorHarness.h"
#include "support/FakeBridge.h"
#include "support/FullDisk.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

#include <sys/stat.h>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void windowsAreCreatedInOrder();
    void firstStartCreatesTheSettings();
    void settingValues_data();
    void settingValues();
    void settingsThatAreNotFiles_data();
    void settingsThatAreNotFiles();
    void reportUsbErrorsOffSilencesStartup();
    void reportUsbErrorsMenuWritesOnlyAnExistingFile();
    void noPedalAtStartup();
    void twoBridgesAtStartup();
    void menuBarAndInitialStates();
    void infoMenuLogsTheVersion();
    void supportOpensTheContactPage();
    void consoleShortcut_data();
    void consoleShortcut();
    void lookMenuTicksTheCurrentLook_data();
    void lookMenuTicksTheCurrentLook();
};

void TestMainWindow::windowsAreCreatedInOrder()
{
    EditorHarness editor;
    editor.start();
    QStringList names, captions;
    for (QWidget *w : editor.app->windows()) {
        names << w->objectName();
        captions << w->windowTitle();
    }
    // Names and titles are compared in full and in the order windows() gives, starting with the
    // main window, so an added or reordered window shows up here.
    QCOMPARE(names, (QStringList{"TformMain", "TformFirmwareUpgrade", "TformPrint",
                                 "TformFXsettings", "TformNoteTrackingFilter",
                                 "TformNewVersionMsg", "TformUpdateUpdater"}));
    QCOMPARE(captions, (QStringList{"Brumo Editor", "Firmware Upgrade", "Debug Console", "Form1",
                                    "Note Cut", "New Version", "UpdateUpdater"}));
    QCOMPARE(editor.main().centralWidget()->size(), QSize(356, 228));
}

void TestMainWindow::firstStartCreatesTheSettings()
{
    EditorHarness editor;
    editor.start();
    // A first start with no settings creates the product folder and writes YES into both flag
    // files, but creates no instrument file and shows no message.
    QVERIFY(QFileInfo(editor.productFolder()).isDir());
    QCOMPARE(editor.readSetting(SettingsFiles::ShowMessageVersionFile), QByteArray("YES"));
    QCOMPARE(editor.readSetting(SettingsFiles::ReportUsbErrorsFile), QByteArray("YES"));
    QVERIFY(!QFile::exists(QDir(editor.productFolder()).filePath(SettingsFiles::InstrumentFile)));
    QVERIFY(editor.main().menuReportUSBErrors->isChecked());
    QVERIFY(editor.main().menuShowUpdateMsg->isChecked());
    QVERIFY(editor.dialogs.messages().isEmpty());
}

void TestMainWindow::settingValues_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("showUpdate");
    QTest::addColumn<bool>("reportErrors");
    // Only the exact bytes YES and NO count. The update message keeps its default of true for
    // anything else, while USB error reports are on only for an exact YES; a UTF-8 byte-order mark
    // before NO is skipped, but a CRLF after YES is not.
    QTest::newRow("YES") << QByteArray("YES") << true << true;
    QTest::newRow("NO") << QByteArray("NO") << false << false;
    QTest::newRow("lower-case no is neither") << QByteArray("no") << true << false;
    QTest::newRow("YES with a line end is neither") << QByteArray("YES\r\n") << true << false;
    QTest::newRow("byte-order mark before NO") << QByteArray("\xEF\xBB\xBFNO") << false << false;
}

void TestMainWindow::settingValues()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, showUpdate);
    QFETCH(bool, reportErrors);
    EditorHarness editor;
    editor.writeSetting(SettingsFiles::ShowMessageVersionFile, content);
    editor.writeSetting(SettingsFiles::ReportUsbErrorsFile, content);
    editor.start();
    QCOMPARE(editor.main().ShowUpdateMessage, showUpdate);
    QCOMPARE(editor.main().menuShowUpdateMsg->isChecked(), showUpdate);
    QCOMPARE(editor.main().ReportUSBErrors, reportErrors);
    QCOMPARE(editor.main().menuReportUSBErrors->isChecked(), reportErrors);
    // The session's error reporting follows the file as read at start-up.
    QCOMPARE(editor.app->context().session.reportsErrors(), reportErrors);
    // The files are left as they were.
    QCOMPARE(editor.readSetting(SettingsFiles::ReportUsbErrorsFile), content);
}

void TestMainWindow::settingsThatAreNotFiles_data()
{
    // Each row puts something that is not a regular file where a settings file belongs.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind");
    // Three settings files times three kinds give nine rows, each named after its file and kind.
    for (const QString &file : { SettingsFiles::ReportUsbErrorsFile,
             SettingsFiles::ShowMessageVersionFile, SettingsFiles::StyleFile }) {
        for (const char *kind : { "fifo", "zero", "folder" }) {
            QTest::addRow("%s %s", qPrintable(file), kind) << file << QString::fromLatin1(kind);
        }
    }
}

void TestMainWindow::settingsThatAreNotFiles()
{
    QFETCH(QString, fileName);
    QFETCH(QString, kind);
    EditorHarness editor;
    QVERIFY(QDir().mkpath(editor.productFolder()));
    const QString folder
        = fileName == SettingsFiles::StyleFile ? editor.makerFolder() : editor.productFolder();
    const QString path = QDir(folder).filePath(fileName);
    // mkfifo makes a named pipe, the symbolic link to /dev/zero yields endless zero bytes, and
    // mkpath makes a directory; none of them is a regular file.
    if (kind == QLatin1String("fifo"))
        QVERIFY(::mkfifo(path.toLocal8Bit().constData(), 0600) == 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QDir().mkpath(path));
    // A sheet that is not any look, so a start that failed to apply look 0 would leave it in place
    // and the comparison below would catch it.
    qApp->setStyleSheet(QStringLiteral("QWidget { color: red; }"));

    editor.start(); // a FIFO read here would wait for a writer forever

    // Read as unreadable: the values keep their initial states, the look is the first one,
    // and nothing is written over what is there.
    QCOMPARE(editor.main().ShowUpdateMessage, true);
    // USB reports end up off only when their own file is the odd entry; in the other rows that
    // file is absent and the value stays on.
    QCOMPARE(editor.main().ReportUSBErrors, fileName != SettingsFiles::ReportUsbErrorsFile);
    QFile firstLook(QStringLiteral(":/styles/STYLE_0.qss"));
    QVERIFY(firstLook.open(QIODevice::ReadOnly));
    QCOMPARE(qApp->styleSheet(), QString::fromUtf8(firstLook.readAll()));
    // The odd entry is still there afterwards and still not a regular file, so start-up neither
    // removed nor replaced it.
    const QFileInfo info(path);
    QVERIFY(!info.isFile());
    QCOMPARE(info.isSymLink(), kind == QLatin1String("zero"));
    QCOMPARE(info.isDir(), kind == QLatin1String("folder"));
}

void TestMainWindow::reportUsbErrorsOffSilencesStartup()
{
    EditorHarness editor;
    // Lower-case no is not YES, so reports are off and the failing description query shows no
    // dialog.
    editor.writeSetting(SettingsFiles::ReportUsbErrorsFile, "no");
    FakeBridge bridge;
    bridge.devices.append(FakeBridge::Device{"A1", "Pedal"});
    // The fake bridge lists one device and fails its description query with FT_IO_ERROR.
    bridge.failures.insert("description", FT_IO_ERROR);
    editor.start({&bridge});
    QVERIFY(!editor.main().menuReportUSBErrors->isChecked());
    QVERIFY(editor.dialogs.messages().isEmpty());

    // The same failing bridge, with default settings, gives exactly one dialog message.
    EditorHarness reporting;
    reporting.start({&bridge});
    QCOMPARE(reporting.dialogs.messages(),
             QStringList{"GetFTDeviceDescription - General IO error..."});
}

void TestMainWindow::reportUsbErrorsMenuWritesOnlyAnExistingFile()
{
    EditorHarness editor;
    editor.start();
    TformMain &main = editor.main();
    // Unticking writes NO at once, but the session switch set at start-up stays on until the next
    // start.
    main.menuReportUSBErrors->trigger();
    QVERIFY(!main.menuReportUSBErrors->isChecked());
    QCOMPARE(main.ReportUSBErrors, false);
    QCOMPARE(editor.readSetting(SettingsFiles::ReportUsbErrorsFile), QByteArray("NO"));
    // Takes effect at the next start: the transport's switch is untouched.
    QCOMPARE(editor.app->context().session.reportsErrors(), true);

    // A disk that takes nothing: the player is told, and the file keeps its word.
    const QString path = QDir(editor.productFolder()).filePath(SettingsFiles::ReportUsbErrorsFile);
    editor.dialogs.clear();
    {
        // Inside this block writes are expected to fail: the trigger shows one error that names
        // the native path followed by ": " and a reason, and the file still says NO.
        const FullDisk full;
        main.menuReportUSBErrors->trigger();
    }
    QCOMPARE(editor.dialogs.messages().size(), 1);
    QVERIFY2(editor.dialogs.messages().constFirst().startsWith(
                 "Error saving file: " + QDir::toNativeSeparators(path) + ": "),
        qPrintable(editor.dialogs.messages().constFirst()));
    QCOMPARE(editor.readSetting(SettingsFiles::ReportUsbErrorsFile), QByteArray("NO"));
    main.menuReportUSBErrors->trigger();

    // With the file gone the trigger still changes the tick, but ReportUSBErrors stays false and
    // no file is created.
    QVERIFY(QFile::remove(path));
    main.menuReportUSBErrors->trigger();
    QVERIFY(main.menuReportUSBErrors->isChecked());
    QCOMPARE(main.ReportUSBErrors, false);
    QVERIFY(!QFile::exists(path));
}

void TestMainWindow::noPedalAtStartup()
{
    EditorHarness editor;
    FakeBridge none;
    editor.start({&none});
    TformMain &main = editor.main();
    QCOMPARE(main.lblDeviceName->text(), QStringLiteral("No device found"));
    QVERIFY(!main.menuConnect->isEnabled());
    QVERIFY(main.menuScan->isEnabled());
    QVERIFY(!main.menuDisconnect->isEnabled());
    // With no device found, Scan stays available while Connect and Disconnect are off, and the
    // serial item holds only its label.
    QCOMPARE(main.menuSerialNumber->text(), QStringLiteral("Device Serial: "));
}

void TestMainWindow::twoBridgesAtStartup()
{
    EditorHarness editor;
    FakeBridge bridge;
    bridge.devices = {{"FTAAA1", "First pedal"}, {"FTBBB2", "Second pedal"}};
    editor.start({&bridge});
    TformMain &main = editor.main();
    // With two devices, the label shows the second one's description and the serial item joins
    // both serials with no separator.
    QCOMPARE(main.lblDeviceName->text(), QStringLiteral("Second pedal"));
    QCOMPARE(main.menuSerialNumber->text(), QStringLiteral("Device Serial: FTAAA1FTBBB2"));
    QVERIFY(main.menuConnect->isEnabled());
    QVERIFY(editor.log().isEmpty()); // start-up detection is silent
}

void TestMainWindow::menuBarAndInitialStates()
{
    EditorHarness editor;
    editor.start();
    TformMain &main = editor.main();
    QStringList menus;
    for (QAction *a : main.menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"File", "Connection", "Settings", "Firmware Upgrade", "Info"}));
    // Buttons that talk to a pedal start disabled, as do the MIDI menu, tuning upload and the
    // start of a firmware upgrade.
    for (QPushButton *b : {main.btnUpload, main.btnRequest, main.btnSaveParameters, main.btnAssign,
                           main.btnSetFootswitchMode, main.btnSetTuning})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(!main.menuMIDI->menuAction()->isEnabled());
    QVERIFY(!main.menuUploadTuningsData->isEnabled());
    QVERIFY(main.menuFirmwareUpgradeMode->isEnabled());
    QVERIFY(!main.menuStartFirmwareUpgrade->isEnabled());
    QVERIFY(main.menuDoNotStoreBypassStatus->isChecked());
    QVERIFY(!main.menuStoreBypassStatus->isChecked());
    QCOMPARE(main.menuAppVersion->text(), QStringLiteral("Editor Version:  1.16"));
    // The look menu offers looks 0 to 6 only, though look 7 can still be applied from style.txt.
    QCOMPARE(main.lookMenu()->items().size(), 7);
    QCOMPARE(main.lookMenu()->items().first()->text(), QStringLiteral("0"));
    QCOMPARE(main.lookMenu()->items().last()->text(), QStringLiteral("6"));
    // 17 MIDI channel items: OMNI, then 1 to 16.
    QCOMPARE(main.MIDIchannelItems.size(), 17);
    QCOMPARE(main.MIDIchannelItems.first()->text(), QStringLiteral("OMNI"));
    QCOMPARE(main.MIDIchannelItems.last()->text(), QStringLiteral("16"));
    QCOMPARE(main.lblFirmwareVersion->toolTip(),
             QStringLiteral("Shows which firmware is currently installed on the pedal"));
}

void TestMainWindow::infoMenuLogsTheVersion()
{
    EditorHarness editor;
    editor.start();
    // Each aboutToShow logs the version once, so showing the menu twice gives two identical lines.
    emit editor.main().menuInfo->aboutToShow();
    emit editor.main().menuInfo->aboutToShow();
    QCOMPARE(editor.log(), (QStringList{"current app version: 1.16", "current app version: 1.16"}));
}

void TestMainWindow::supportOpensTheContactPage()
{
    EditorHarness editor;
    editor.start();
    editor.main().menuSupport->trigger();
    // editor.shell.opened lists the URLs the editor asked to open; one trigger must produce
    // exactly one, with the contact path.
    QCOMPARE(editor.shell.opened.size(), 1);
    QCOMPARE(editor.shell.opened.first().path(), QStringLiteral("/contact-us/"));
}

void TestMainWindow::consoleShortcut_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("shows");
    // Only Ctrl+Shift+P shows the debug console; either modifier alone does not.
    QTest::newRow("Ctrl+Shift+P") << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+P") << int(Qt::ControlModifier) << false;
    QTest::newRow("Shift+P") << int(Qt::ShiftModifier) << false;
}

void TestMainWindow::consoleShortcut()
{
    QFETCH(int, modifiers);
    QFETCH(bool, shows);
    EditorHarness editor;
    editor.start();
    editor.main().show();
    QTest::keyClick(&editor.main(), Qt::Key_P, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(editor.app->console().isVisible(), shows);
}

void TestMainWindow::lookMenuTicksTheCurrentLook_data()
{
    // What style.txt holds at start-up, the look ticked then (-1: none), and the look chosen
    // afterwards from the menu.
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<int>("tickedAtStart");
    QTest::addColumn<int>("chosen");
    // Look 7 is applied but has no menu item and 8 is rejected, so neither leaves a tick; text
    // that is not a number gives look 0.
    QTest::newRow("no file: look 0") << QByteArray() << 0 << 4;
    QTest::newRow("look 3") << QByteArray("3") << 3 << 0;
    QTest::newRow("look 6, chosen again") << QByteArray("6") << 6 << 6;
    QTest::newRow("not a number: look 0") << QByteArray("three") << 0 << 2;
    QTest::newRow("look 7 is not in the menu") << QByteArray("7") << -1 << 5;
    QTest::newRow("8 is no look") << QByteArray("8") << -1 << 1;
}

void TestMainWindow::lookMenuTicksTheCurrentLook()
{
    QFETCH(QByteArray, saved);
    QFETCH(int, tickedAtStart);
    QFETCH(int, chosen);
    EditorHarness editor;
    // An empty saved value means no style.txt at all, not an empty file.
    if (!saved.isEmpty()) {
        QVERIFY(QDir().mkpath(editor.makerFolder()));
        QFile file(QDir(editor.makerFolder()).filePath(QStringLiteral("style.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(saved);
    }
    // Cleared so that the check after a different look is triggered compares against the sheet
    // start-up applied.
    qApp->setStyleSheet(QString());
    editor.start();
    const QList<QAction *> &looks = editor.main().lookMenu()->items();
    // Indexes of the ticked look items, read afresh on each call.
    const auto ticked = [&looks] {
        QList<int> items;
        for (int i = 0; i < looks.size(); ++i) {
            if (looks.at(i)->isChecked())
                items << i;
        }
        return items;
    };
    QCOMPARE(ticked(), tickedAtStart < 0 ? QList<int>() : QList<int> { tickedAtStart });
    for (QAction *item : std::as_const(looks))
        QVERIFY2(item->isCheckable(), qPrintable(item->text()));

    const QString before = qApp->styleSheet();
    // Triggering an item ticks only that item and writes its index to style.txt, which readSetting
    // reaches as ../style.txt from the settings folder.
    looks.at(chosen)->trigger();
    QCOMPARE(ticked(), QList<int> { chosen });
    QCOMPARE(editor.readSetting(QStringLiteral("../style.txt")), QByteArray::number(chosen));
    // Choosing the look already on screen need not change the sheet, so the change is checked only
    // for a different look.
    if (chosen != tickedAtStart)
        QVERIFY(qApp->styleSheet() != before);

    // A disk that takes nothing: the look is on screen and ticked, the file keeps the old
    // choice, and the player is told.
    const int other = (chosen + 1) % int(looks.size());
    editor.dialogs.clear();
    {
        // Under a full disk the new look is still applied and ticked, style.txt keeps the old
        // index, and a single error message names the file.
        const FullDisk full;
        looks.at(other)->trigger();
    }
    QCOMPARE(ticked(), QList<int> { other });
    QCOMPARE(editor.readSetting(QStringLiteral("../style.txt")), QByteArray::number(chosen));
    QCOMPARE(editor.dialogs.messages().size(), 1);
    QVERIFY2(editor.dialogs.messages().constFirst().startsWith("Error saving file: "
                 + QDir::toNativeSeparators(QDir(editor.makerFolder()).filePath("style.txt"))),
        qPrintable(editor.dialogs.messages().constFirst()));
}

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
