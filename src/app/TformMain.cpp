#include "app/TformMain.h"

#include "BuildInfo.h"
#include "algorithms/AlgorithmUpload.h"
#include "algorithms/AlgorithmUploadRun.h"
#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "app/PedalSettingsMenu.h"
#include "editor/SettingsFiles.h"
#include "firmware/FirmwareImage.h"
#include "log/ConsoleLog.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/TformFXsettings.h"
#include "looks/WindowStyles.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "presets/PresetFile.h"
#include "session/LinkSession.h"
#include "session/StatusBlock.h"
#include "session/VersionGate.h"
#include "settings/SettingsCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

const QString TformMain::kNoDeviceFound = QStringLiteral("No device found");
const QString TformMain::kSupportPath = QStringLiteral("/contact-us/");
const QString TformMain::kUnknownEffect =
    QStringLiteral("The pedal holds effect number %1, which this editor does not carry.");
const QString TformMain::kMakerSite = QStringLiteral("https://www.kelva-audio.example");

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

    UploadCheckTimer.setInterval(5000);
    TimerCheckWebVersion.setInterval(1000);
    TimerCheckWebVersion.setSingleShot(true);

    // Ctrl+Shift+P shows the debug console wherever the focus is in this window.
    auto *showConsole = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), this);
    showConsole->setContext(Qt::WindowShortcut);
    connect(showConsole, &QShortcut::activated, this, &TformMain::consoleRequested);

    runCreationSequence();
    connectFirmwareMenu();
    connectUploadControls();

    connect(&m_context.session, &LinkSession::linked, this, &TformMain::showLinked);
    connect(&m_context.session, &LinkSession::unlinked, this, &TformMain::showUnlinked);
}

TformMain::~TformMain() = default;

QString TformMain::appVersion()
{
    return QStringLiteral("%1.%2").arg(kEditorVersionMajor).arg(kEditorVersionMinor);
}

void TformMain::runCreationSequence()
{
    SettingsFiles &settings = m_context.settings;
    for (const QString &message : settings.ensureFolders())
        m_context.dialogs.message(message);

    const QString showMessage = settings.readSetting(SettingsFiles::ShowMessageVersionFile,
                                                     QStringLiteral("YES"));
    if (showMessage == QLatin1String("YES"))
        ShowUpdateMessage = true;
    else if (showMessage == QLatin1String("NO"))
        ShowUpdateMessage = false;
    menuShowUpdateMsg->setChecked(ShowUpdateMessage);

    const QString report = settings.readSetting(SettingsFiles::ReportUsbErrorsFile,
                                                QStringLiteral("YES"));
    if (report == QLatin1String("YES"))
        ReportUSBErrors = true;
    else if (report == QLatin1String("NO"))
        ReportUSBErrors = false;
    menuReportUSBErrors->setChecked(ReportUSBErrors);
    m_context.session.setReportErrors(ReportUSBErrors);

    const DeviceLink::Detection found = m_context.session.detect();
    menuSerialNumber->setText(menuSerialNumber->text() + found.serialNumbers);
    if (found.count > 0)
        lblDeviceName->setText(found.lastDescription);

    m_context.session.loadNormalLine();
    if (lblDeviceName->text().isEmpty() || lblDeviceName->text() == kNoDeviceFound)
        menuConnect->setEnabled(false);
    m_context.session.setUpgradeMode(false);
    enablePedalControls(false);

    lstEffects->clear();
    if (m_context.resources.LoadTextResource(ResourceLoader::kEffectListName).loaded())
        FillEffectList();

    // The web version check runs a second after start-up (its handler is the updates').
    TimerCheckWebVersion.start();

    currentAppVersion = appVersion();
    menuAppVersion->setText(menuAppVersion->text() + QLatin1Char(' ') + currentAppVersion);

    // The saved look was applied before the windows were built (EditorApp), so that no
    // widget is styled twice.
    CreateLookItems();

    buildMidiChannelItems();

    EditorState &state = m_context.state;
    if (lstEffects->count() > 0) {
        const auto version = ResourceLoader::algorithmVersionFromEffectName(lstEffects->item(0)->text());
        state.LatestAlgorithmVersion = version.value_or(0);
    }
    state.LatestFirmwareVersion = FirmwareImage::latestCarriedVersion();
}

void TformMain::FillEffectList()
{
    for (const QString &line : m_context.resourceLines.lines())
        lstEffects->addItem(line);
}

void TformMain::CreateLookItems()
{
    // One look at a time: the current one is ticked.
    auto *looks = new QActionGroup(menuLook);
    for (int index = 0; index < WindowStyles::kMenuStyleCount; ++index) {
        QAction *item = menuLook->addAction(QString::number(index));
        item->setObjectName(QStringLiteral("menuLookItem%1").arg(index));
        item->setCheckable(true);
        looks->addAction(item);
        connect(item, &QAction::triggered, this, [this, index] { menuLookClickItem(index); });
        LookItems.append(item);
    }
    tickCurrentLook();
}

void TformMain::menuLookClickItem(int index)
{
    bool applied = false;
    QString writeError;
    const QString folder = m_context.settings.makerFolder();
    if (!WindowStyles().chooseStyle(index, folder, &applied, &writeError)
        && !writeError.isEmpty()) {
        m_context.dialogs.message(PresetFile::kSaveError
            + QDir::toNativeSeparators(QDir(folder).filePath(SettingsFiles::StyleFile))
            + QStringLiteral(": ") + writeError);
    }
    if (applied)
        m_context.state.Look = index;
    tickCurrentLook();
}

void TformMain::tickCurrentLook()
{
    // A look the menu does not offer (or none) leaves every item unticked.
    for (int index = 0; index < LookItems.size(); ++index)
        LookItems.at(index)->setChecked(index == m_context.state.Look);
}

bool TformMain::eventFilter(QObject *watched, QEvent *event)
{
    // The arrow keys only move the selection: nothing is loaded or opened until a click.
    if (watched == lstEffects && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            move_up_or_down(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TformMain::move_up_or_down(int key)
{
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
    connect(menuEnableAllParameters, &QAction::triggered, window, [this] {
        menuEnableAllParameters->setChecked(m_fx->OnClickEnableAllParameters());
    });
}

bool TformMain::GetResourceFile()
{
    EditorState &state = m_context.state;
    const int index = lstEffects->currentRow();
    state.SelectedEffectName = index >= 0 ? lstEffects->item(index)->text() : QString();
    return m_context.resources.GetResourceFile(index, state.SelectedEffectName, m_context.log)
        .result != ResourceLoader::LoadResult::NotFound;
}

void TformMain::EnableDeviceButtons(bool enabled)
{
    for (QPushButton *button : {btnRequest, btnSaveParameters, btnAssign, btnSetFootswitchMode,
             btnSetTuning})
        button->setEnabled(enabled);
}

void TformMain::enablePedalControls(bool enabled)
{
    EnableDeviceButtons(enabled);
    btnUpload->setEnabled(enabled);
    for (QAction *item : {menuLoadPreset, menuSavePreset, menuLoadAlgorithmFromFile,
             menuUploadTuningsData, menuMIDI->menuAction(), menuInstrumentRange->menuAction(),
             menuRangeLimit->menuAction()})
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
    closeEffectWindow();
    m_fx->move(frameGeometry().left() + frameGeometry().width(), frameGeometry().top());
    m_fx->show();
    m_fx->setWindowTitle(m_context.state.SelectedEffectName);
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
    return { m_context.state.LatestFirmwareVersion, m_context.state.LatestAlgorithmVersion };
}

void TformMain::showMessages(const QStringList &messages)
{
    for (const QString &message : messages)
        m_context.dialogs.message(message);
}

void TformMain::keyPressEvent(QKeyEvent *event)
{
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
    m_context.shell.openUrl(QUrl(kMakerSite + kSupportPath));
}

void TformMain::menuReportUSBErrorsClick()
{
    SettingsFiles &settings = m_context.settings;
    if (!settings.settingExists(SettingsFiles::ReportUsbErrorsFile))
        return;
    ReportUSBErrors = menuReportUSBErrors->isChecked();
    QString error;
    if (!settings.writeSetting(SettingsFiles::ReportUsbErrorsFile,
            ReportUSBErrors ? QStringLiteral("YES") : QStringLiteral("NO"), &error)) {
        // The choice holds until the editor ends; the next start reads the old file.
        m_context.dialogs.message(settings.saveFailure(SettingsFiles::ReportUsbErrorsFile, error));
    }
}

void TformMain::EnableUSBobjects(bool status)
{
    enablePedalControls(status);
    menuBypassStatus->menuAction()->setEnabled(status);
    lstEffects->setEnabled(status);
    if (m_fx)
        m_fx->EnableEffectControls(status);
}

void TformMain::menuScanClick()
{
    LinkSession &session = m_context.session;
    if (session.isBusy())
        return;
    lblDeviceName->setText(QStringLiteral("Device Name"));
    const quint32 count = session.scanCount();
    if (count == 0) {
        m_context.dialogs.message(kNoDeviceFound);
        lblDeviceName->setText(kNoDeviceFound);
        return;
    }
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
    const LinkSession::LinkResult result = m_context.session.link();
    if (result.bootloaderAnswered) {
        // A pedal waiting in its bootloader can neither be asked for its status nor take an
        // algorithm.
        menuStartFirmwareUpgrade->setEnabled(true);
        btnRequest->setEnabled(false);
        btnUpload->setEnabled(false);
    }
    if (result.wantsStatus)
        RequestDeviceStatus();
}

void TformMain::showLinked()
{
    lblDeviceName->setText(lblDeviceName->text() + QStringLiteral(" linked"));
    menuFirmwareUpgradeMode->setEnabled(true);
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
    m_context.state.LoadingFromDevice = true;
    RequestDeviceStatus();
}

bool TformMain::selectPedalEffect(const StatusBlock &block)
{
    const std::optional<int> effect = block.effectNumber();
    if (!effect) {
        m_context.dialogs.message(
            StatusRequest::kNotBcd.arg(block.effectText(), QStringLiteral("effect number")));
        return false;
    }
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
    if (result.outcome != StatusRequest::Outcome::Read) {
        nothingTaken();
        return result.outcome;
    }
    const StatusBlock &block = *result.block;
    state.DeviceFirmwareVersion = block.firmwareText();
    state.DeviceAlgorithmVersion = block.algorithmText();
    state.DeviceEffectNumber = block.effectText();
    lblFirmwareVersion->setText(QStringLiteral("Device Firmware: ") + block.firmwareText());
    lblAlgorithmVersion->setText(QStringLiteral("Device Algorithm: ") + block.algorithmText());

    const VersionGate gate = versionGate();
    if (const auto verdict = gate.checkFirmware(block.firmware);
        verdict != VersionGate::Verdict::Accepted) {
        closeEffectWindow();
        showMessages(gate.messages(verdict, block.algorithmText()));
        EnableUSBobjects(false);
        return result.outcome;
    }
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
    OpenEffectWindow();
    if (m_fx) {
        m_fx->getFootswitchMode(block);
        m_fx->getTuning(block);
        m_fx->getAssignments(block);
        m_fx->getBypassStatus(block);
    }
    showStoreBypass(block.storeBypass);
    showInstrumentRange(block.instrumentRange);
    showMidiChannel(block.midiChannel);
    if (m_fx)
        m_fx->getParameterValues(block);
    EnableUSBobjects(true);
    state.LoadingFromDevice = false;
    m_context.session.startPolling();
    return result.outcome;
}

void TformMain::showStoreBypass(quint8 value)
{
    if (value == 0 || value == 1) {
        menuStoreBypassStatus->setChecked(value == 1);
        menuDoNotStoreBypassStatus->setChecked(value == 0);
    }
}

void TformMain::showInstrumentRange(quint8 value)
{
    m_context.state.InstrumentRangeCode = value;
    if (value == SettingsCommands::kInstrumentStandard || value == SettingsCommands::kInstrumentLow) {
        menuStandard->setChecked(value == SettingsCommands::kInstrumentStandard);
        menuLow->setChecked(value == SettingsCommands::kInstrumentLow);
    }
}

void TformMain::showMidiChannel(quint8 value)
{
    for (QAction *item : std::as_const(MIDIchannelItems))
        item->setChecked(false);
    if (value == 0 || value == 0xFF)
        MIDIchannelItems.at(0)->setChecked(true);
    else if (value <= 16)
        MIDIchannelItems.at(value)->setChecked(true);
    m_context.log.ConsolePrint(QStringLiteral("MIDI channel: %1").arg(value));
}

void TformMain::connectFirmwareMenu()
{
    menuFirmwareUpgradeMode->setCheckable(true);
    connect(menuFirmwareUpgradeMode, &QAction::triggered, this,
        &TformMain::menuFirmwareUpgradeModeClick);
    connect(menuStartFirmwareUpgrade, &QAction::triggered, this,
        &TformMain::menuStartFirmwareUpgradeClick);
    connect(chkFirmwareUpgradeMode, &QCheckBox::toggled, this,
        &TformMain::chkFirmwareUpgradeModeChange);
}

void TformMain::setFirmwareWindow(TformFirmwareUpgrade *window)
{
    m_firmware = window;
    connect(window, &TformFirmwareUpgrade::upgradeCompleted, this,
        &TformMain::firmwareUpgradeCompleted);
    connect(window, &TformFirmwareUpgrade::upgradeRunning, this, &TformMain::setUpgradeRunning);
}

void TformMain::chkFirmwareUpgradeModeChange(bool checked)
{
    m_context.session.setUpgradeMode(checked);
}

void TformMain::menuFirmwareUpgradeModeClick()
{
    LinkSession &session = m_context.session;
    if (m_firmware && m_firmware->isUpgrading()) {
        menuFirmwareUpgradeMode->setChecked(session.upgradeMode());
        return;
    }
    // The item toggled itself before this runs.
    if (!menuFirmwareUpgradeMode->isChecked()) {
        if (session.isBusy()) {
            menuFirmwareUpgradeMode->setChecked(session.upgradeMode());
            return;
        }
        session.leaveUpgradeMode();
        menuStartFirmwareUpgrade->setEnabled(false);
        return;
    }
    switch (session.enterUpgradeMode(m_context.state.DeviceFirmwareVersion)) {
    case LinkSession::UpgradeEntry::Refused:
        menuFirmwareUpgradeMode->setChecked(session.upgradeMode());
        break;
    case LinkSession::UpgradeEntry::Declined:
        menuFirmwareUpgradeMode->setChecked(false);
        break;
    case LinkSession::UpgradeEntry::Connected:
        menuStartFirmwareUpgrade->setEnabled(true);
        btnRequest->setEnabled(false);
        btnUpload->setEnabled(false);
        menuFirmwareUpgrade->setEnabled(true);
        break;
    case LinkSession::UpgradeEntry::Legacy:
    case LinkSession::UpgradeEntry::AwaitLink:
    case LinkSession::UpgradeEntry::Dropped:
    case LinkSession::UpgradeEntry::NotConnected:
        break;
    }
}

void TformMain::menuStartFirmwareUpgradeClick()
{
    if (!m_firmware || m_context.session.isBusy())
        return;
    m_context.session.stopPolling();
    m_firmware->show();
    m_firmware->raise();
}

void TformMain::firmwareUpgradeCompleted()
{
    // The new firmware runs: the mode, and the legacy path with it, ends here.
    m_context.session.upgradeCompleted();
    RequestDeviceStatus();
    m_context.session.startPolling();
    menuFirmwareUpgradeMode->setChecked(false);
    menuStartFirmwareUpgrade->setEnabled(false);
    m_context.session.setUpgradeMode(false);
    btnRequest->setEnabled(true);
    btnUpload->setEnabled(true);
}

void TformMain::setUpgradeRunning(bool running)
{
    // While the bootloader is being written nothing else may reach the pedal: a dial's write
    // or a status request between two chunks would land in the flash.
    centralWidget()->setEnabled(!running);
    menuBar()->setEnabled(!running);
    if (m_fx)
        m_fx->setEnabled(!running);
    if (!running && m_closeAfterUpgrade)
        QTimer::singleShot(0, this, &QWidget::close);
}

void TformMain::closeEvent(QCloseEvent *event)
{
    if (m_firmware && m_firmware->isUpgrading()) {
        if (m_firmware->askToStop())
            m_closeAfterUpgrade = true;
        event->ignore();
        return;
    }
    emit closing();
    QMainWindow::closeEvent(event);
}

void TformMain::connectUploadControls()
{
    m_upload = std::make_unique<AlgorithmUpload>(
        m_context.transport, m_context.exchange, m_context.log, m_context.resources);
    m_upload->onStatus = [this](const QString &text) { lblStatus->setText(text); };
    m_uploadRun = std::make_unique<AlgorithmUploadRun>(
        *m_upload, m_context.session, m_context.exchange, m_context.dialogs);
    m_uploadRun->onWaiting = [this](bool waiting) {
        if (waiting)
            UploadCheckTimer.start();
        else
            UploadCheckTimer.stop();
    };
    connect(btnUpload, &QPushButton::clicked, this, &TformMain::btnUploadClick);
    connect(menuLoadAlgorithmFromFile, &QAction::triggered, this,
        &TformMain::menuLoadAlgorithmFromFileClick);
    connect(&UploadCheckTimer, &QTimer::timeout, this, &TformMain::UploadCheckTimerTimer);
}

void TformMain::UploadCheckTimerTimer()
{
    lblStatus->setText(AlgorithmUpload::kUploadFailed);
}

void TformMain::showUploadResult(AlgorithmUpload::Outcome outcome)
{
    // No reply within the limit, or the pedal vanished or was unlinked: the image did not
    // arrive, whatever the label said while it went out.
    if (outcome == AlgorithmUpload::Outcome::NoReply
        || outcome == AlgorithmUpload::Outcome::QueryFailed)
        lblStatus->setText(AlgorithmUpload::kUploadFailed);
}

void TformMain::btnUploadClick()
{
    const AlgorithmUploadRun::Result result
        = m_uploadRun->uploadCarried(m_context.state.SelectedEffectName);
    if (!result.started)
        return;
    if (result.outcome == AlgorithmUpload::Outcome::Replied)
        RequestDeviceStatus();
    showUploadResult(result.outcome);
    m_uploadRun->finish(result);
}

void TformMain::menuLoadAlgorithmFromFileClick()
{
    if (m_context.session.isBusy())
        return;
    const QString path = m_context.dialogs.openFileName(
        QStringLiteral("Open"), AlgorithmUpload::kFileFilter, m_algorithmFolder);
    if (path.isEmpty())
        return;
    const AlgorithmUploadRun::Result result = m_uploadRun->uploadFile(path);
    if (!result.started)
        return;
    m_algorithmFolder = QFileInfo(path).absolutePath();
    showUploadResult(result.outcome);
    m_uploadRun->finish(result);
}
