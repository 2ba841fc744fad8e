/*
 * Runs the editor's main window. Construction builds the controls and menus, reads the saved
 * yes/no settings, detects the pedal and fills the effect list; afterwards the session's linked
 * and unlinked signals switch the pedal controls together. Clicking an effect loads its algorithm
 * image and, when the version gate allows it, opens the effect settings window beside this one.
 * RequestDeviceStatus is the central path: it reads a status block, checks firmware then
 * algorithm, selects the pedal's effect and passes the block to the effect window and the settings
 * menu. The settings, firmware, backup and upload helpers all get callbacks into that same request
 * and share the EditorContext's state.
 */
#include "app/TformMain.h"

#include "BuildInfo.h"
#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "app/AlgorithmUploadControls.h"
#include "app/FirmwareUpgradeMenu.h"
#include "app/PedalBackupMenu.h"
#include "app/PedalSettingsMenu.h"
#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "editor/SettingsFiles.h"
#include "firmware/FirmwareImage.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/TformFXsettings.h"
#include "log/ConsoleLog.h"
#include "looks/LookMenu.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "session/LinkSession.h"
#include "session/StatusBlock.h"
#include "session/VersionGate.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>

const QString TformMain::kNoDeviceFound = QStringLiteral("No device found");
const QString TformMain::kSupportPath = QStringLiteral("/contact-us/");
const QString TformMain::kUnknownEffect =
    QStringLiteral("The pedal holds effect number %1, which this editor does not carry.");
const QString TformMain::kMakerSite = QStringLiteral("https://www.kelva-audio.example");

// Order matters: buildControls and buildMenus create the widgets and actions that
// runCreationSequence reads and ticks. connectFirmwareMenu must run before any Link or status
// request, because both call m_firmwareMenu without a null check.
TformMain::TformMain(EditorContext &context, QWidget *parent)
    : QMainWindow(parent), m_context(context)
{
    setObjectName(QStringLiteral("TformMain"));
    setWindowTitle(QStringLiteral("Brumo Editor"));
    // A fixed frame with only the system menu and minimise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    buildControls();
    buildMenus();

    // The upload check timer is only configured here; it is handed to the upload controls in
    // connectUploadControls.
    UploadCheckTimer.setInterval(5000);
    // Single-shot, so the web version check fires once per start, not every second.
    TimerCheckWebVersion.setInterval(1000);
    TimerCheckWebVersion.setSingleShot(true);

    // Ctrl+Shift+P shows the debug console wherever the focus is in this window.
    auto *showConsole = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    showConsole->setContext(Qt::WindowShortcut);
    // The shortcut and keyPressEvent both emit consoleRequested, so either route opens the
    // console.
    connect(showConsole, &QShortcut::activated, this, &TformMain::consoleRequested);

    runCreationSequence();
    connectFirmwareMenu();
    connectUploadControls();

    // The linked and unlinked look follows the session's signals, not Link's return value, so a
    // link or unlink from any caller updates the controls the same way.
    connect(&m_context.session, &LinkSession::linked, this, &TformMain::showLinked);
    connect(&m_context.session, &LinkSession::unlinked, this, &TformMain::showUnlinked);
}

TformMain::~TformMain() = default;

QString TformMain::appVersion()
{
    // Example: major 1 and minor 16 give "1.16". Each part is written as a plain number, so minor
    // 5 gives "1.5".
    return QStringLiteral("%1.%2").arg(kEditorVersionMajor).arg(kEditorVersionMinor);
}

void TformMain::runCreationSequence()
{
    SettingsFiles &settings = m_context.settings;
    // Each folder problem reported is shown as its own dialog before any setting is read; an empty
    // list shows nothing.
    for (const QString &message : settings.ensureFolders())
        m_context.dialogs.message(message);

    // The field's initial value (true here, false for USB errors) is passed to readYesNo as the
    // default.
    ShowUpdateMessage
        = settings.readYesNo(SettingsFiles::ShowMessageVersionFile, ShowUpdateMessage);
    menuShowUpdateMsg->setChecked(ShowUpdateMessage);
    ReportUSBErrors = settings.readYesNo(SettingsFiles::ReportUsbErrorsFile, ReportUSBErrors);
    menuReportUSBErrors->setChecked(ReportUSBErrors);
    // The error-report choice reaches the session before detect(), so it already holds for the
    // first device access.
    m_context.session.setReportErrors(ReportUSBErrors);

    const DeviceLink::Detection found = m_context.session.detect();
    // The serial numbers are appended to the item's existing caption. The label changes only when
    // at least one device was found, and then shows the last description.
    menuSerialNumber->setText(menuSerialNumber->text() + found.serialNumbers);
    if (found.count > 0)
        lblDeviceName->setText(found.lastDescription);

    m_context.session.loadNormalLine();
    // Connect stays disabled when the label is empty or reads kNoDeviceFound; menuScanClick
    // re-enables it when the player answers No.
    if (lblDeviceName->text().isEmpty() || lblDeviceName->text() == kNoDeviceFound)
        menuConnect->setEnabled(false);
    // The window starts outside upgrade mode with every pedal control off; showLinked turns them
    // on.
    m_context.session.setUpgradeMode(false);
    enablePedalControls(false);

    lstEffects->clear();
    // Without the effect list resource the list stays empty, and LatestAlgorithmVersion below is
    // left untouched.
    if (m_context.resources.LoadTextResource(ResourceLoader::kEffectListName).loaded())
        FillEffectList();

    // The web version check runs a second after start-up (its handler is the updates').
    TimerCheckWebVersion.start();

    currentAppVersion = appVersion();
    menuAppVersion->setText(menuAppVersion->text() + QLatin1Char(' ') + currentAppVersion);

    // The saved look was applied before the windows were built (EditorApp), so that no
    // widget is styled twice.
    m_lookMenu = new LookMenu(menuLook, m_context, this);
    m_lookMenu->CreateLookItems();

    // Built after the menus and before setEffectWindow copies MIDIchannelItems into the settings
    // menu's controls. That copy is a snapshot of the list, so items added later would not reach
    // it.
    buildMidiChannelItems();

    EditorState &state = m_context.state;
    // The first entry's name gives the newest algorithm version; a name with no readable version
    // gives 0.
    if (lstEffects->count() > 0) {
        const auto version = ResourceLoader::algorithmVersionFromEffectName(lstEffects->item(0)->text());
        state.LatestAlgorithmVersion = version.value_or(0);
    }
    state.LatestFirmwareVersion = FirmwareImage::latestCarriedVersion();
}

void TformMain::FillEffectList()
{
    // Rows follow resourceLines' order, and selectPedalEffect treats a row number as the pedal's
    // effect number.
    for (const QString &line : m_context.resourceLines.lines())
        lstEffects->addItem(line);
}

bool TformMain::eventFilter(QObject *watched, QEvent *event)
{
    // The arrow keys only move the selection: nothing is loaded or opened until a click.
    if (watched == lstEffects && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            move_up_or_down(key);
            // Returning true consumes the key, so the list widget never handles Up or Down itself.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TformMain::move_up_or_down(int key)
{
    // With no selection currentRow is -1: Up does nothing, and Down selects row 0 if the list has
    // any entry. Up at row 0 and Down at the last row leave the selection where it is.
    const int index = lstEffects->currentRow();
    if (key == Qt::Key_Up) {
        m_context.log.ConsolePrint(QStringLiteral("arrow up pressed"));
        if (index > 0)
            lstEffects->setCurrentRow(index - 1);
    } else if (key == Qt::Key_Down) {
        m_context.log.ConsolePrint(QStringLiteral("arrow down pressed"));
        if (index < lstEffects->count() - 1)
            lstEffects->setCurrentRow(index + 1);
    }
}

void TformMain::setEffectWindow(TformFXsettings *window)
{
    // Each call creates another PedalSettingsMenu and another set of connections, so this is meant
    // to run once. The status callback routes Save Preset through RequestDeviceStatus.
    m_fx = window;
    PedalSettingsMenu::Controls controls;
    controls.btnSaveParameters = btnSaveParameters;
    controls.btnSetTuning = btnSetTuning;
    controls.MIDIchannelItems = MIDIchannelItems;
    controls.menuStandard = menuStandard;
    controls.menuLow = menuLow;
    controls.menuStoreBypassStatus = menuStoreBypassStatus;
    controls.menuDoNotStoreBypassStatus = menuDoNotStoreBypassStatus;
    controls.menuRangeLimitON = menuRangeLimitON;
    controls.menuRangeLimitOFF = menuRangeLimitOFF;
    controls.menuEraseSettings = menuEraseSettings;
    controls.menuUploadTuningsData = menuUploadTuningsData;
    controls.menuSavePreset = menuSavePreset;
    controls.menuLoadPreset = menuLoadPreset;
    m_settingsMenu = new PedalSettingsMenu(
        controls, [this] { return RequestDeviceStatus(); }, *window, m_context, this);
    window->setAssignButton(btnAssign);
    connect(btnAssign, &QPushButton::clicked, window, &TformFXsettings::btnAssignClick);
    connect(btnSetFootswitchMode, &QPushButton::clicked, window,
            &TformFXsettings::btnSetFootswitchModeClick);
    menuEnableAllParameters->setCheckable(true);
    // The tick is set to what OnClickEnableAllParameters returns, so the effect window decides the
    // final state. Because the window is the context object, the connection ends when that window
    // is destroyed.
    connect(menuEnableAllParameters, &QAction::triggered, window, [this] {
        menuEnableAllParameters->setChecked(m_fx->OnClickEnableAllParameters());
    });
}

bool TformMain::GetResourceFile()
{
    EditorState &state = m_context.state;
    const int index = lstEffects->currentRow();
    // With no current row the name is empty and index -1 still goes to the loader. Only NotFound
    // counts as failure.
    state.SelectedEffectName = index >= 0 ? lstEffects->item(index)->text() : QString();
    return m_context.resources.GetResourceFile(index, state.SelectedEffectName, m_context.log)
        .result != ResourceLoader::LoadResult::NotFound;
}

void TformMain::EnableDeviceButtons(bool enabled)
{
    // btnUpload is not among these; enablePedalControls switches it separately.
    for (QPushButton *button : {btnRequest, btnSaveParameters, btnAssign, btnSetFootswitchMode,
             btnSetTuning})
        button->setEnabled(enabled);
}

void TformMain::enablePedalControls(bool enabled)
{
    EnableDeviceButtons(enabled);
    btnUpload->setEnabled(enabled);
    // Submenus are switched through their menuAction, so the whole submenu greys out in the menu
    // bar. Bypass Status is switched only in EnableUSBobjects.
    for (QAction *item : { menuLoadPreset, menuSavePreset, menuLoadAlgorithmFromFile,
             menuBackupPedal, menuRestorePedal, menuUploadTuningsData, menuMIDI->menuAction(),
             menuInstrumentRange->menuAction(), menuRangeLimit->menuAction() })
        item->setEnabled(enabled);
}

void TformMain::closeEffectWindow()
{
    if (m_fx && m_fx->isVisible())
        m_fx->close();
}

void TformMain::OpenEffectWindow()
{
    if (!m_fx)
        return;
    // The window is closed first, then reshown flush right of this frame with the tops aligned.
    // Example: left 100, width 400, top 50 gives move(500, 50).
    closeEffectWindow();
    m_fx->move(frameGeometry().left() + frameGeometry().width(), frameGeometry().top());
    m_fx->show();
    m_fx->setWindowTitle(m_context.state.SelectedEffectName);
    // When opened without a link, the effect controls start disabled.
    m_fx->EnableEffectControls(m_context.session.isLinked());
}

void TformMain::effetto_cliccato(QListWidgetItem *item)
{
    if (!item)
        return;
    lstEffects->setCurrentItem(item);
    if (!GetResourceFile())
        return;
    const QString &algorithm = m_context.state.DeviceAlgorithmVersion;
    // With no link there is no pedal algorithm to check, so every effect opens. AlgorithmTooOld
    // closes the window and disables the device buttons; other refusals only show messages.
    const VersionGate::Verdict verdict = m_context.session.isLinked()
        ? versionGate().checkAlgorithm(algorithm) : VersionGate::Verdict::Accepted;
    if (verdict == VersionGate::Verdict::Accepted) {
        OpenEffectWindow();
        return;
    }
    if (verdict == VersionGate::Verdict::AlgorithmTooOld)
        closeEffectWindow();
    showMessages(versionGate().messages(verdict, algorithm));
    if (verdict == VersionGate::Verdict::AlgorithmTooOld)
        EnableDeviceButtons(false);
}

VersionGate TformMain::versionGate() const
{
    // A fresh gate is built on each call, so changes to the state's Latest versions take effect at
    // once.
    return { m_context.state.LatestFirmwareVersion, m_context.state.LatestAlgorithmVersion };
}

void TformMain::showMessages(const QStringList &messages)
{
    for (const QString &message : messages)
        m_context.dialogs.message(message);
}

void TformMain::keyPressEvent(QKeyEvent *event)
{
    // Only Ctrl, Shift and Alt are compared: Ctrl+Shift+P matches even with other flags such as
    // keypad, but Ctrl+Alt+Shift+P does not.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_P && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        emit consoleRequested();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TformMain::menuInfoShow()
{
    m_context.log.ConsolePrint(QStringLiteral("current app version: ") + currentAppVersion);
}

void TformMain::menuSupportClick()
{
    // The support page is the site root plus the contact path.
    m_context.shell.openUrl(QUrl(kMakerSite + kSupportPath));
}

void TformMain::menuReportUSBErrorsClick()
{
    SettingsFiles &settings = m_context.settings;
    // When the settings file is absent this returns before ReportUSBErrors is updated.
    if (!settings.settingExists(SettingsFiles::ReportUsbErrorsFile))
        return;
    ReportUSBErrors = menuReportUSBErrors->isChecked();
    // On a failed write the choice holds until the editor ends; the next start reads the old file.
    if (const QString failure
        = settings.writeYesNo(SettingsFiles::ReportUsbErrorsFile, ReportUSBErrors);
        !failure.isEmpty())
        m_context.dialogs.message(failure);
}

void TformMain::EnableUSBobjects(bool status)
{
    // Beyond enablePedalControls, this also switches Bypass Status, the effect list and, when set,
    // the effect window's controls.
    enablePedalControls(status);
    menuBypassStatus->menuAction()->setEnabled(status);
    lstEffects->setEnabled(status);
    if (m_fx)
        m_fx->EnableEffectControls(status);
}

void TformMain::menuScanClick()
{
    LinkSession &session = m_context.session;
    // Scanning is refused while an exchange is under way.
    if (session.isBusy())
        return;
    lblDeviceName->setText(QStringLiteral("Device Name"));
    const quint32 count = session.scanCount();
    if (count == 0) {
        m_context.dialogs.message(kNoDeviceFound);
        lblDeviceName->setText(kNoDeviceFound);
        return;
    }
    // Each bridge is offered in turn, and the label ends on the last description. Yes links at
    // once, No only enables Connect, and Cancel skips to the next device without ending the loop.
    for (quint32 index = 0; index < count; ++index) {
        const QString description = session.scanBridge(index);
        lblDeviceName->setText(description);
        switch (m_context.dialogs.confirm(description + QStringLiteral(" found, link the device now?"))) {
        case Dialogs::Answer::Yes:
            Link();
            break;
        case Dialogs::Answer::No:
            menuConnect->setEnabled(true);
            break;
        case Dialogs::Answer::Cancel:
            break;
        }
    }
}

void TformMain::ConnectOnClick()
{
    Link();
}

void TformMain::Link()
{
    // A single link can both update the firmware menu for a bootloader and run a status request;
    // showLinked does the rest when the session signals.
    const LinkSession::LinkResult result = m_context.session.link();
    if (result.bootloaderAnswered)
        m_firmwareMenu->showBootloaderConnected();
    if (result.wantsStatus)
        RequestDeviceStatus();
}

void TformMain::showLinked()
{
    lblDeviceName->setText(lblDeviceName->text() + QStringLiteral(" linked"));
    menuFirmwareUpgradeMode->setEnabled(true);
    // While linked, the upgrade-mode check box is locked and the menu item is the way into upgrade
    // mode.
    chkFirmwareUpgradeMode->setEnabled(false);
    menuScan->setEnabled(false);
    menuConnect->setEnabled(false);
    menuDisconnect->setEnabled(true);
    menuEraseSettings->setEnabled(true);
    EnableUSBobjects(true);
}

void TformMain::menuDisconnectClick()
{
    m_context.session.unlink();
}

void TformMain::showUnlinked()
{
    // Every occurrence of "linked" is removed and the space before it stays: "Pedal linked"
    // becomes "Pedal ".
    lblDeviceName->setText(lblDeviceName->text().remove(QStringLiteral("linked")));
    menuScan->setEnabled(true);
    menuConnect->setEnabled(true);
    menuDisconnect->setEnabled(false);
    enablePedalControls(false);
    if (m_fx)
        m_fx->EnableEffectControls(false);
    menuEraseSettings->setEnabled(false);
    // No bootloader is connected any more; Link with the mode on finds it again.
    menuStartFirmwareUpgrade->setEnabled(false);
}

void TformMain::btnRequestClick()
{
    if (m_context.session.isBusy())
        return;
    // The flag marks a read from the pedal, during which the effect window sends nothing.
    // RequestDeviceStatus clears it when nothing was taken and after a full read.
    m_context.state.LoadingFromDevice = true;
    RequestDeviceStatus();
}

bool TformMain::selectPedalEffect(const StatusBlock &block)
{
    const std::optional<int> effect = block.effectNumber();
    // The number is empty when the report's digits are not BCD; kNotBcd names the field and its
    // raw text.
    if (!effect) {
        m_context.dialogs.message(
            StatusRequest::kNotBcd.arg(block.effectText(), QStringLiteral("effect number")));
        return false;
    }
    // Valid numbers run from 0 to count minus 1: with 12 entries, effect 12 gets kUnknownEffect.
    if (*effect < 0 || *effect >= lstEffects->count()) {
        m_context.dialogs.message(kUnknownEffect.arg(*effect));
        return false;
    }
    lstEffects->setCurrentRow(*effect);
    return GetResourceFile();
}

StatusRequest::Outcome TformMain::RequestDeviceStatus()
{
    EditorState &state = m_context.state;
    // A dial turned a moment ago reaches the pedal before it reports its state.
    m_context.writer.flushPendingDial();
    // When no status could be taken the window keeps what it showed, and must go on sending
    // what the player changes: a window left loading would turn every control silent.
    const auto nothingTaken = [&state] { state.LoadingFromDevice = false; };
    const StatusRequest::Result result
        = m_context.session.requestStatus(state.LatestFirmwareVersion);
    // Another request is running and will leave the window as it should be.
    if (result.outcome == StatusRequest::Outcome::Busy)
        return result.outcome;
    if (result.outcome == StatusRequest::Outcome::InBootloader) {
        nothingTaken();
        EnableUSBobjects(false);
        m_firmwareMenu->offerRecovery();
        return result.outcome;
    }
    if (result.outcome != StatusRequest::Outcome::Read) {
        nothingTaken();
        return result.outcome;
    }
    // The block is dereferenced only on the Read outcome.
    const StatusBlock &block = *result.block;
    state.DeviceFirmwareVersion = block.firmwareText();
    state.DeviceAlgorithmVersion = block.algorithmText();
    state.DeviceEffectNumber = block.effectText();
    lblFirmwareVersion->setText(QStringLiteral("Device Firmware: ") + block.firmwareText());
    lblAlgorithmVersion->setText(QStringLiteral("Device Algorithm: ") + block.algorithmText());

    // Firmware is checked before the algorithm. A rejected firmware closes the effect window,
    // shows the gate's messages and disables every pedal control.
    const VersionGate gate = versionGate();
    if (const auto verdict = gate.checkFirmware(block.firmware);
        verdict != VersionGate::Verdict::Accepted) {
        closeEffectWindow();
        showMessages(gate.messages(verdict, block.algorithmText()));
        EnableUSBobjects(false);
        return result.outcome;
    }
    // Controls are enabled before the algorithm check. AlgorithmTooOld still selects the pedal's
    // effect in the list, but leaves the window closed and the device buttons off; other refusals
    // leave what was shown.
    EnableUSBobjects(true);
    switch (const auto verdict = gate.checkAlgorithm(block.algorithmText())) {
    case VersionGate::Verdict::Accepted:
        break;
    case VersionGate::Verdict::AlgorithmTooOld:
        closeEffectWindow();
        showMessages(gate.messages(verdict, block.algorithmText()));
        selectPedalEffect(block);
        EnableDeviceButtons(false);
        return result.outcome;
    default:
        showMessages(gate.messages(verdict, block.algorithmText()));
        nothingTaken();
        return result.outcome;
    }

    if (!selectPedalEffect(block)) {
        nothingTaken();
        return result.outcome;
    }
    // OpenEffectWindow does nothing without m_fx, so every fill below checks it. Parameter values
    // are filled last, after the settings menu ticks.
    OpenEffectWindow();
    if (m_fx) {
        m_fx->getFootswitchMode(block);
        m_fx->getTuning(block);
        m_fx->getAssignments(block);
        m_fx->getBypassStatus(block);
    }
    if (m_settingsMenu)
        m_settingsMenu->showPedalSettings(block);
    if (m_fx)
        m_fx->getParameterValues(block);
    EnableUSBobjects(true);
    // The flag clears only once every value is in, so none of the fills above is sent back;
    // polling starts only after a full read.
    state.LoadingFromDevice = false;
    m_context.session.startPolling();
    return result.outcome;
}

void TformMain::connectFirmwareMenu()
{
    FirmwareUpgradeMenu::Controls controls;
    controls.menuFirmwareUpgrade = menuFirmwareUpgrade;
    controls.menuFirmwareUpgradeMode = menuFirmwareUpgradeMode;
    controls.menuStartFirmwareUpgrade = menuStartFirmwareUpgrade;
    controls.chkFirmwareUpgradeMode = chkFirmwareUpgradeMode;
    controls.btnRequest = btnRequest;
    controls.btnUpload = btnUpload;
    FirmwareUpgradeMenu::Callbacks callbacks;
    callbacks.requestStatus = [this] { return RequestDeviceStatus(); };
    // The central widget, the menu bar and the effect window are enabled or disabled together,
    // holding them still during an upgrade.
    callbacks.enableWindows = [this](bool enabled) {
        centralWidget()->setEnabled(enabled);
        menuBar()->setEnabled(enabled);
        if (m_fx)
            m_fx->setEnabled(enabled);
    };
    m_firmwareMenu = new FirmwareUpgradeMenu(controls, std::move(callbacks), m_context, this);
    m_backupMenu = new PedalBackupMenu(
        { menuBackupPedal, menuRestorePedal }, [this] { return RequestDeviceStatus(); }, m_context,
        this);
    // The backup menu is handed over once both objects exist.
    m_firmwareMenu->setBackupMenu(m_backupMenu);
}

void TformMain::setFirmwareWindow(TformFirmwareUpgrade *window)
{
    m_firmwareMenu->setFirmwareWindow(window);
}

void TformMain::closeEvent(QCloseEvent *event)
{
    // While the firmware menu holds, the close is ignored and closing() is not emitted.
    if (m_firmwareMenu->holdClose()) {
        event->ignore();
        return;
    }
    emit closing();
    QMainWindow::closeEvent(event);
}

void TformMain::connectUploadControls()
{
    AlgorithmUploadControls::Controls controls;
    controls.btnUpload = btnUpload;
    controls.menuLoadAlgorithmFromFile = menuLoadAlgorithmFromFile;
    controls.lblStatus = lblStatus;
    // The window's own timer member is passed by address and lives as long as this window.
    controls.UploadCheckTimer = &UploadCheckTimer;
    m_uploadControls = new AlgorithmUploadControls(
        controls, [this] { return RequestDeviceStatus(); }, m_context, this);
}

AlgorithmUpload &TformMain::algorithmUpload()
{
    // The upload belongs to m_uploadControls, which exists once the constructor has run
    // connectUploadControls.
    return m_uploadControls->upload();
}
