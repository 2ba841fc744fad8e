#include "app/TformMain.h"

#include "BuildInfo.h"
#include "algorithms/AlgorithmUpload.h"
#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "app/PedalSettingsMenu.h"
#include "editor/SettingsFiles.h"
#include "log/ConsoleLog.h"
#include "firmware/FirmwareTexts.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "fx/ParameterWriter.h"
#include "fx/FxMessages.h"
#include "fxwindow/TformFXsettings.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/UsbTransport.h"
#include "looks/WindowStyles.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/Wait.h"
#include "presets/PresetFile.h"
#include "session/StatusBlock.h"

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
const QString TformMain::kAlgorithmNotRead =
    QStringLiteral("The pedal's algorithm version has not been read yet, so the effect was not "
                   "opened. Choose Request to read the pedal's status, then choose the effect again.");
const QList<int> TformMain::kCarriedFirmwareVersions = {5, 6, 7, 8, 9, 10, 11, 12};
const QString TformMain::kMakerSite = QStringLiteral("https://www.kelva-audio.example");

namespace {

constexpr int kClientWidth = 356;
constexpr int kClientHeight = 228;

QAction *addItem(QMenu *menu, const char *name, const QString &caption, bool enabled = true)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

QMenu *addSubmenu(QMenu *parent, const char *name, const QString &caption)
{
    QMenu *menu = parent->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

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
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    move(37, 31);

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

    // A pedal unplugged while linked: the failed call told the player (or, with reporting
    // off, lineLost does); the link is then let go so that Scan can find the pedal again.
    m_context.transport.onLineLost = [this] {
        QTimer::singleShot(0, this, &TformMain::lineLost);
    };
}

TformMain::~TformMain() = default;

QString TformMain::appVersion()
{
    return QStringLiteral("%1.%2").arg(kEditorVersionMajor).arg(kEditorVersionMinor);
}

void TformMain::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("mainClient"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    auto label = [client](const char *name, const QString &text, QRect geometry) {
        auto *l = new QLabel(text, client);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        return l;
    };
    lblDeviceName = label("lblDeviceName", kNoDeviceFound, {10, 6, 336, 20});
    QFont nameFont = lblDeviceName->font();
    nameFont.setBold(true);
    lblDeviceName->setFont(nameFont);
    lblFirmwareVersion = label("lblFirmwareVersion", QStringLiteral("Device Firmware:"), {10, 28, 160, 18});
    lblFirmwareVersion->setToolTip(QStringLiteral("Shows which firmware is currently installed on the pedal"));
    lblAlgorithmVersion = label("lblAlgorithmVersion", QStringLiteral("Device Algorithm:"), {176, 28, 170, 18});
    lblStatus = label("lblStatus", QStringLiteral("Status: "), {10, 206, 336, 20});

    lstEffects = new QListWidget(client);
    lstEffects->setObjectName(QStringLiteral("lstEffects"));
    lstEffects->setGeometry(10, 52, 146, 150);
    lstEffects->installEventFilter(this);
    connect(lstEffects, &QListWidget::itemClicked, this, &TformMain::effetto_cliccato);

    auto button = [client](const char *name, const QString &text, int top) {
        auto *b = new QPushButton(text, client);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(164, top, 182, 24);
        return b;
    };
    btnRequest = button("btnRequest", QStringLiteral("Request"), 52);
    btnUpload = button("btnUpload", QStringLiteral("Upload Selected"), 78);
    btnSaveParameters = button("btnSaveParameters", QStringLiteral("Save Parameters"), 104);
    btnAssign = button("btnAssign", QStringLiteral("Assign"), 130);
    btnSetFootswitchMode = button("btnSetFootswitchMode", QStringLiteral("Set Footswitch Mode"), 156);
    btnSetTuning = button("btnSetTuning", QStringLiteral("Set Tuning"), 182);

    // Kept for the older upgrade path; never shown.
    chkFirmwareUpgradeMode = new QCheckBox(QStringLiteral("Firmware Upgrade Mode"), client);
    chkFirmwareUpgradeMode->setObjectName(QStringLiteral("chkFirmwareUpgradeMode"));
    chkFirmwareUpgradeMode->hide();
    btnGetFXInfo = new QPushButton(QStringLiteral("?"), client);
    btnGetFXInfo->setObjectName(QStringLiteral("btnGetFXInfo"));
    btnGetFXInfo->setEnabled(false);
    btnGetFXInfo->hide();

    connect(btnRequest, &QPushButton::clicked, this, &TformMain::btnRequestClick);
}

void TformMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar1"));
    bar->setNativeMenuBar(false);

    menuFile = bar->addMenu(QStringLiteral("File"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    menuLoadPreset = addItem(menuFile, "menuLoadPreset", QStringLiteral("Load Preset"), false);
    menuSavePreset = addItem(menuFile, "menuSavePreset", QStringLiteral("Save Preset"), false);
    menuLoadAlgorithmFromFile = addItem(menuFile, "menuLoadAlgorithmFromFile",
                                        QStringLiteral("Load Effect From File"), false);

    menuConnection = bar->addMenu(QStringLiteral("Connection"));
    menuConnection->setObjectName(QStringLiteral("menuConnection"));
    menuScan = addItem(menuConnection, "menuScan", QStringLiteral("Scan"));
    menuConnect = addItem(menuConnection, "menuConnect", QStringLiteral("Link"));
    menuDisconnect = addItem(menuConnection, "menuDisconnect", QStringLiteral("Unlink"), false);
    connect(menuScan, &QAction::triggered, this, &TformMain::menuScanClick);
    connect(menuConnect, &QAction::triggered, this, &TformMain::ConnectOnClick);
    connect(menuDisconnect, &QAction::triggered, this, &TformMain::menuDisconnectClick);

    menuSettings = bar->addMenu(QStringLiteral("Settings"));
    menuSettings->setObjectName(QStringLiteral("menuSettings"));
    menuLook = addSubmenu(menuSettings, "menuLook", QStringLiteral("Look"));
    menuMIDI = addSubmenu(menuSettings, "menuMIDI", QStringLiteral("MIDI"));
    menuMIDIchannel = addSubmenu(menuMIDI, "menuMIDIchannel", QStringLiteral("Channel"));
    menuEnableAllParameters = addItem(menuSettings, "menuEnableAllParameters",
                                      QStringLiteral("Enable All Parameters"));
    menuEnableAllParameters->setVisible(false);
    menuUploadTuningsData = addItem(menuSettings, "menuUploadTuningsData",
                                    QStringLiteral("Upload Tuning Data"));
    menuReportUSBErrors = addItem(menuSettings, "menuReportUSBErrors",
                                  QStringLiteral("Report USB Errors"));
    menuReportUSBErrors->setCheckable(true);
    menuReportUSBErrors->setChecked(true);
    connect(menuReportUSBErrors, &QAction::triggered, this, &TformMain::menuReportUSBErrorsClick);
    menuInstrumentRange = addSubmenu(menuSettings, "menuInstrumentRange",
                                     QStringLiteral("Instrument Range"));
    menuInstrumentRange->menuAction()->setEnabled(false);
    menuStandard = addItem(menuInstrumentRange, "menuStandard",
                           QStringLiteral("Standard: Guitar or other instrument with similar range"));
    menuStandard->setCheckable(true);
    menuLow = addItem(menuInstrumentRange, "menuLow",
                      QStringLiteral("Low: Bass Guitar, Baritone, tuned down guitar etc."));
    menuLow->setCheckable(true);
    menuBypassStatus = addSubmenu(menuSettings, "menuBypassStatus", QStringLiteral("Bypass Status"));
    menuBypassStatus->menuAction()->setEnabled(false);
    menuStoreBypassStatus = addItem(menuBypassStatus, "menuStoreBypassStatus",
                                    QStringLiteral("Store Bypass Status"));
    menuStoreBypassStatus->setCheckable(true);
    menuDoNotStoreBypassStatus = addItem(menuBypassStatus, "menuDoNotStoreBypassStatus",
                                         QStringLiteral("Do Not Store Bypass Status"));
    menuDoNotStoreBypassStatus->setCheckable(true);
    menuDoNotStoreBypassStatus->setChecked(true);
    // Never shown; the device controls still switch it with the others.
    menuRangeLimit = addSubmenu(menuSettings, "menuRangeLimit", QStringLiteral("Limit Range"));
    menuRangeLimitOFF = addItem(menuRangeLimit, "menuRangeLimitOFF", QStringLiteral("Range Limit OFF"));
    menuRangeLimitON = addItem(menuRangeLimit, "menuRangeLimitON", QStringLiteral("Range Limit ON"));
    menuRangeLimitOFF->setCheckable(true);
    menuRangeLimitON->setCheckable(true);
    menuRangeLimit->menuAction()->setEnabled(false);
    menuRangeLimit->menuAction()->setVisible(false);

    menuFirmwareUpgrade = bar->addMenu(QStringLiteral("Firmware Upgrade"));
    menuFirmwareUpgrade->setObjectName(QStringLiteral("menuFirmwareUpgrade"));
    menuFirmwareUpgradeMode = addItem(menuFirmwareUpgrade, "menuFirmwareUpgradeMode",
                                      QStringLiteral("Upgrade Mode"));
    menuStartFirmwareUpgrade = addItem(menuFirmwareUpgrade, "menuStartFirmwareUpgrade",
                                       QStringLiteral("Start Firmware Upgrade"), false);
    menuEraseSettings = addItem(menuFirmwareUpgrade, "menuEraseSettings",
                                QStringLiteral("Erase Settings"), false);

    menuInfo = bar->addMenu(QStringLiteral("Info"));
    menuInfo->setObjectName(QStringLiteral("menuInfo"));
    connect(menuInfo, &QMenu::aboutToShow, this, &TformMain::menuInfoShow);
    menuSupport = addItem(menuInfo, "menuSupport", QStringLiteral("Support"));
    connect(menuSupport, &QAction::triggered, this, &TformMain::menuSupportClick);
    menuAppVersion = addItem(menuInfo, "menuAppVersion", QStringLiteral("Editor Version: "), false);
    menuNewAppVersion = addItem(menuInfo, "menuNewAppVersion",
                                QStringLiteral("New version available:"), false);
    menuUpdateNow = addItem(menuInfo, "menuUpdateNow", QStringLiteral("Update Now"), false);
    menuShowUpdateMsg = addItem(menuInfo, "menuShowUpdateMsg", QStringLiteral("Show Update Message"));
    menuShowUpdateMsg->setCheckable(true);
    menuSerialNumber = addItem(menuInfo, "menuSerialNumber", QStringLiteral("Device Serial: "), false);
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
    m_context.transport.ReportUSBErrorsActive = ReportUSBErrors;

    const DeviceLink::Detection found = m_context.link.detectAtStartup();
    menuSerialNumber->setText(menuSerialNumber->text() + found.serialNumbers);
    if (found.count > 0)
        lblDeviceName->setText(found.lastDescription);

    m_context.exchange.LoadLineSettings(MessageExchange::NormalLine);
    if (lblDeviceName->text().isEmpty() || lblDeviceName->text() == kNoDeviceFound)
        menuConnect->setEnabled(false);
    m_context.exchange.FirmwareUpgradeMode = false;

    for (QWidget *w : {static_cast<QWidget *>(btnRequest), static_cast<QWidget *>(btnAssign),
                       static_cast<QWidget *>(btnSaveParameters), static_cast<QWidget *>(btnUpload),
                       static_cast<QWidget *>(btnSetFootswitchMode),
                       static_cast<QWidget *>(btnSetTuning)})
        w->setEnabled(false);
    menuMIDI->menuAction()->setEnabled(false);
    menuUploadTuningsData->setEnabled(false);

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

    menuMIDIchannel->clear();
    MIDIchannelItems.clear();
    MIDIchannelItems.append(addItem(menuMIDIchannel, "menuMIDIchannelOMNI", QStringLiteral("OMNI")));
    for (int channel = 1; channel <= 16; ++channel) {
        QAction *item = menuMIDIchannel->addAction(QString::number(channel));
        item->setObjectName(QStringLiteral("menuMIDIchannel%1").arg(channel));
        MIDIchannelItems.append(item);
    }
    for (QAction *item : std::as_const(MIDIchannelItems))
        item->setCheckable(true);

    EditorState &state = m_context.state;
    if (lstEffects->count() > 0) {
        const auto version = ResourceLoader::algorithmVersionFromEffectName(lstEffects->item(0)->text());
        state.LatestAlgorithmVersion = version.value_or(0);
    }
    state.LatestFirmwareVersion = kCarriedFirmwareVersions.last();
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
    m_settingsMenu = new PedalSettingsMenu(*this, *window, m_context);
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
    btnRequest->setEnabled(enabled);
    btnSaveParameters->setEnabled(enabled);
    btnAssign->setEnabled(enabled);
    btnSetFootswitchMode->setEnabled(enabled);
    btnSetTuning->setEnabled(enabled);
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
    m_fx->EnableEffectControls(m_context.link.Linked);
}

QString TformMain::uploadLatestAlgorithmMessage() const
{
    return QStringLiteral("Upload the latest version of Brumo MK3 algorithm:\r\nUpload Brumo MK3 00%1")
        .arg(m_context.state.LatestAlgorithmVersion);
}

void TformMain::effetto_cliccato(QListWidgetItem *item)
{
    if (!item)
        return;
    lstEffects->setCurrentItem(item);
    if (!GetResourceFile())
        return;
    if (!m_context.link.Linked) {
        OpenEffectWindow();
        return;
    }
    int version = 0;
    if (m_context.state.DeviceAlgorithmVersion.isEmpty()) {
        m_context.dialogs.message(kAlgorithmNotRead);
        return;
    }
    if (!StatusRequest::readDecimal(m_context.state.DeviceAlgorithmVersion, version)) {
        m_context.dialogs.message(StatusRequest::kNotBcd.arg(m_context.state.DeviceAlgorithmVersion,
                                                             QStringLiteral("algorithm version")));
        return;
    }
    if (version >= m_context.state.LatestAlgorithmVersion) {
        OpenEffectWindow();
        return;
    }
    closeEffectWindow();
    m_context.dialogs.message(uploadLatestAlgorithmMessage());
    EnableDeviceButtons(false);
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
    btnUpload->setEnabled(status);
    btnSaveParameters->setEnabled(status);
    btnAssign->setEnabled(status);
    btnSetFootswitchMode->setEnabled(status);
    btnSetTuning->setEnabled(status);
    menuInstrumentRange->menuAction()->setEnabled(status);
    menuBypassStatus->menuAction()->setEnabled(status);
    btnRequest->setEnabled(status);
    menuLoadPreset->setEnabled(status);
    menuSavePreset->setEnabled(status);
    menuLoadAlgorithmFromFile->setEnabled(status);
    lstEffects->setEnabled(status);
    menuUploadTuningsData->setEnabled(status);
    menuMIDI->menuAction()->setEnabled(status);
    menuRangeLimit->menuAction()->setEnabled(status);
    if (m_fx)
        m_fx->EnableEffectControls(status);
}

void TformMain::menuScanClick()
{
    if (m_context.exchange.isBusy())
        return;
    DeviceLink &link = m_context.link;
    lblDeviceName->setText(QStringLiteral("Device Name"));
    const quint32 count = link.scanCount();
    if (count == 0) {
        m_context.dialogs.message(kNoDeviceFound);
        lblDeviceName->setText(kNoDeviceFound);
        return;
    }
    for (quint32 index = 0; index < count; ++index) {
        const QString description = link.scanBridge(index);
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
    // A click while an exchange waits for its reply must not start another one.
    if (m_context.exchange.isBusy())
        return;
    DeviceLink &link = m_context.link;
    // One pedal at a time: linking another (Scan answered Yes twice) lets go of the one linked
    // before, or nothing would ever close it.
    if (link.Linked) {
        menuDisconnectClick();
        if (link.Linked)
            return;
    }
    const bool opened = link.openAndConfigure();
    if (opened)
        lblDeviceName->setText(lblDeviceName->text() + QStringLiteral(" linked"));
    const bool upgradeMode = m_context.exchange.FirmwareUpgradeMode;
    const bool bootloaderAnswered = upgradeMode && link.checkBootloader();
    if (opened) {
        link.Linked = true;
        menuFirmwareUpgradeMode->setEnabled(true);
        chkFirmwareUpgradeMode->setEnabled(false);
        menuScan->setEnabled(false);
        menuConnect->setEnabled(false);
        menuDisconnect->setEnabled(true);
        menuEraseSettings->setEnabled(true);
        EnableUSBobjects(true);
        m_context.exchange.Timer_USB_Read.start();
    }
    // The bootloader's answer decides last: a pedal waiting in its bootloader can neither be
    // asked for its status nor take an algorithm, so those two stay off.
    if (upgradeMode) {
        if (bootloaderAnswered) {
            m_context.dialogs.message(DeviceLink::kBootloaderSucceeded);
            menuStartFirmwareUpgrade->setEnabled(true);
            btnRequest->setEnabled(false);
            btnUpload->setEnabled(false);
        } else {
            m_context.dialogs.message(DeviceLink::kBootloaderFailed);
            // No bootloader answered: the line goes back to the pedal's own settings.
            restoreNormalLine();
        }
    }
    if (!opened) {
        // There is no pedal to ask for its status. The transport has said why when it reports
        // errors; otherwise the player still learns that Link did not work, and why when the
        // system said (access refused, port in use).
        if (!m_context.transport.ReportUSBErrorsActive) {
            const QString why = m_context.transport.bridge().lastFailureHint();
            m_context.dialogs.message(why.isEmpty() ? DeviceLink::kOpenFailed : why);
        }
        return;
    }
    // A bootloader's bytes are no status: it answers every request with a refusal.
    if (!link.LegacyUpgradeMode && !bootloaderAnswered)
        RequestDeviceStatus();
}

void TformMain::menuDisconnectClick()
{
    unlink(false);
}

void TformMain::lineLost()
{
    if (!m_context.link.Linked)
        return;
    if (!m_context.transport.lineLossReported())
        m_context.dialogs.message(UsbTransport::kLineLostHint);
    unlink(true);
}

void TformMain::unlink(bool lineGone)
{
    DeviceLink &link = m_context.link;
    // A dial turned just before still reaches the pedal: nothing the player set is lost.
    m_context.writer.flushPendingDial();
    // An exchange waiting for its reply ends quietly instead of calling the closed handle.
    m_context.exchange.interruptWait();
    if (!link.close() && !lineGone)
        return;
    lblDeviceName->setText(lblDeviceName->text().remove(QStringLiteral("linked")));
    menuScan->setEnabled(true);
    menuConnect->setEnabled(true);
    menuDisconnect->setEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(btnUpload), static_cast<QWidget *>(btnRequest),
                       static_cast<QWidget *>(btnAssign), static_cast<QWidget *>(btnSaveParameters),
                       static_cast<QWidget *>(btnSetFootswitchMode),
                       static_cast<QWidget *>(btnSetTuning)})
        w->setEnabled(false);
    menuMIDI->menuAction()->setEnabled(false);
    menuUploadTuningsData->setEnabled(false);
    if (m_fx)
        m_fx->EnableEffectControls(false);
    menuEraseSettings->setEnabled(false);
    // No bootloader is connected any more; Link with the mode on finds it again.
    menuStartFirmwareUpgrade->setEnabled(false);
    menuLoadPreset->setEnabled(false);
    menuSavePreset->setEnabled(false);
    menuLoadAlgorithmFromFile->setEnabled(false);
    menuInstrumentRange->menuAction()->setEnabled(false);
    menuRangeLimit->menuAction()->setEnabled(false);
    link.Linked = false;
    m_context.exchange.Timer_USB_Read.stop();
}

void TformMain::btnRequestClick()
{
    if (m_context.exchange.isBusy())
        return;
    m_context.state.LoadingFromDevice = true;
    RequestDeviceStatus();
}

const QString TformMain::kLegacyUpgradeInstructions = QStringList{
    QStringLiteral("If current firmware is below 9 follow legacy firmware upgrade mode:"),
    QStringLiteral("1) close editor application and disconnect pedal from USB"),
    QStringLiteral("2) hold shift button while connecting pedal to USB"),
    QStringLiteral("3) start application, check Firmware Upgrade Mode in Firmware Upgrade menu"),
    QStringLiteral("4) clink Link under Connection menu"),
    QStringLiteral("5) go to Firmware Upgrade menu again and select Firmware Upgrade"),
    QString(),
    QStringLiteral("If current firmware is 9 or above go to Firmware Upgrade menu and follow instructions."),
}.join(QStringLiteral("\r\n"));

bool TformMain::selectPedalEffect(const QString &effectText)
{
    int effect = 0;
    if (!StatusRequest::readDecimal(effectText, effect)) {
        m_context.dialogs.message(StatusRequest::kNotBcd.arg(effectText, QStringLiteral("effect number")));
        return false;
    }
    if (effect < 0 || effect >= lstEffects->count()) {
        m_context.dialogs.message(kUnknownEffect.arg(effect));
        return false;
    }
    lstEffects->setCurrentRow(effect);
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
    const StatusRequest::Result result = m_context.statusRequest.run(state.LatestFirmwareVersion);
    // Another request is running and will leave the window as it should be.
    if (result.outcome == StatusRequest::Outcome::Busy)
        return result.outcome;
    if (result.outcome != StatusRequest::Outcome::Read) {
        nothingTaken();
        return result.outcome;
    }
    state.DeviceFirmwareVersion = result.firmwareText;
    state.DeviceAlgorithmVersion = result.algorithmText;
    state.DeviceEffectNumber = result.effectText;
    lblFirmwareVersion->setText(QStringLiteral("Device Firmware: ") + result.firmwareText);
    lblAlgorithmVersion->setText(QStringLiteral("Device Algorithm: ") + result.algorithmText);

    if (result.firmware < state.LatestFirmwareVersion) {
        closeEffectWindow();
        m_context.dialogs.message(QStringLiteral("A firmware upgrade is required. Upgrade to Firmware %1")
                                      .arg(state.LatestFirmwareVersion));
        m_context.dialogs.message(kLegacyUpgradeInstructions);
        EnableUSBobjects(false);
        return result.outcome;
    }
    EnableUSBobjects(true);

    int algorithm = 0;
    if (!StatusRequest::readDecimal(result.algorithmText, algorithm)) {
        m_context.dialogs.message(StatusRequest::kNotBcd.arg(result.algorithmText,
                                                             QStringLiteral("algorithm version")));
        nothingTaken();
        return result.outcome;
    }
    if (algorithm < state.LatestAlgorithmVersion) {
        closeEffectWindow();
        m_context.dialogs.message(uploadLatestAlgorithmMessage());
        selectPedalEffect(result.effectText);
        EnableDeviceButtons(false);
        return result.outcome;
    }

    if (!selectPedalEffect(result.effectText)) {
        nothingTaken();
        return result.outcome;
    }
    OpenEffectWindow();
    const std::optional<StatusBlock> status
        = StatusBlock::decode(m_context.exchange.received_bytes_array);
    if (m_fx && status) {
        m_fx->getFootswitchMode(*status);
        m_fx->getTuning(*status);
        m_fx->getAssignments(*status);
        m_fx->getBypassStatus(*status);
    }
    decodeStoreBypass(23);
    decodeInstrumentRange(24);
    decodeMidiChannel(25);
    if (m_fx && status)
        m_fx->getParameterValues(*status);
    EnableUSBobjects(true);
    state.LoadingFromDevice = false;
    m_context.exchange.Timer_USB_Read.start();
    return result.outcome;
}

quint8 TformMain::statusValue(int index) const
{
    return static_cast<quint8>(m_context.exchange.received_bytes_array.at(index));
}

void TformMain::decodeStoreBypass(int index)
{
    const quint8 value = statusValue(index);
    if (value == 0 || value == 1) {
        menuStoreBypassStatus->setChecked(value == 1);
        menuDoNotStoreBypassStatus->setChecked(value == 0);
    }
}

void TformMain::decodeInstrumentRange(int index)
{
    const quint8 value = statusValue(index);
    m_context.state.InstrumentRangeCode = value;
    if (value == kInstrumentStandard || value == kInstrumentLow) {
        menuStandard->setChecked(value == kInstrumentStandard);
        menuLow->setChecked(value == kInstrumentLow);
    }
}

void TformMain::decodeMidiChannel(int index)
{
    const quint8 value = statusValue(index);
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
    m_context.exchange.FirmwareUpgradeMode = checked;
}

void TformMain::restoreNormalLine()
{
    m_context.exchange.LoadLineSettings(MessageExchange::NormalLine);
    if (m_context.link.Linked) {
        m_context.transport.SetFTDeviceBaudRate();
        m_context.transport.SetFTDeviceDataCharacteristics();
    }
}

bool TformMain::ConnectToBootloader()
{
    return m_context.link.checkBootloader();
}

void TformMain::menuFirmwareUpgradeModeClick()
{
    MessageExchange &exchange = m_context.exchange;
    DeviceLink &link = m_context.link;
    if (exchange.isBusy() || (m_firmware && m_firmware->isUpgrading())) {
        menuFirmwareUpgradeMode->setChecked(exchange.FirmwareUpgradeMode);
        return;
    }
    // The item toggled itself before this runs.
    const bool on = menuFirmwareUpgradeMode->isChecked();
    exchange.FirmwareUpgradeMode = on;
    if (!on) {
        // Turning the mode off sends nothing: the upgrade-mode command would leave the pedal in
        // its bootloader while the editor speaks its normal protocol.
        restoreNormalLine();
        menuStartFirmwareUpgrade->setEnabled(false);
        link.LegacyUpgradeMode = false;
        return;
    }
    // A pedal left in its bootloader (an upgrade that failed or was stopped) understands none of
    // its own commands and needs no SHIFT: it is only asked for its synchronisation byte.
    if (link.Linked && link.pedalInBootloader()) {
        exchange.Timer_USB_Read.stop();
        connectToUpgradeBootloader();
        return;
    }
    int firmware = 0;
    const QString &version = m_context.state.DeviceFirmwareVersion;
    if (version == QLatin1String("0") || !StatusRequest::readDecimal(version, firmware)
        || firmware < 9) {
        link.LegacyUpgradeMode = true;
        return;
    }
    // There is no pedal to ask now; Link looks for its bootloader while the mode is on.
    if (!link.Linked)
        return;
    // The periodic read would take the bootloader's answer.
    exchange.Timer_USB_Read.stop();
    {
        const MessageExchange::Busy busy(exchange);
        exchange.SendHexCommand(FxMessages::bypassMessage(true));
    }
    const bool yes
        = m_context.dialogs.confirm(FirmwareTexts::kEnterUpgradeMode) == Dialogs::Answer::Yes;
    // The question ran its own event loop: the mode may have been turned off, the pedal unlinked
    // or pulled, or another exchange started meanwhile.
    if (!exchange.FirmwareUpgradeMode)
        return;
    if (!yes || !link.Linked || m_context.transport.lineLost() || exchange.isBusy()) {
        exchange.FirmwareUpgradeMode = false;
        menuFirmwareUpgradeMode->setChecked(false);
        if (link.Linked && !exchange.isBusy())
            exchange.Timer_USB_Read.start();
        return;
    }
    {
        // Nothing else may reach the pedal while its bootloader starts.
        const MessageExchange::Busy busy(exchange);
        m_context.transport.WriteBytes(QByteArray::fromHex("9283199866386742"));
        Wait::pause(std::chrono::milliseconds(100));
        if (exchange.wasInterrupted() || !link.Linked || m_context.transport.lineLost()
            || !exchange.FirmwareUpgradeMode)
            return;
    }
    connectToUpgradeBootloader();
}

void TformMain::connectToUpgradeBootloader()
{
    MessageExchange &exchange = m_context.exchange;
    bool connected = false;
    {
        const MessageExchange::Busy busy(exchange);
        connected = ConnectToBootloader();
        // Unlinked or pulled during the wait: the link has said what there is to say.
        if (exchange.wasInterrupted() || !m_context.link.Linked || m_context.transport.lineLost())
            return;
    }
    if (connected) {
        m_context.dialogs.message(FirmwareTexts::kConnectSucceeded);
        menuStartFirmwareUpgrade->setEnabled(true);
        btnRequest->setEnabled(false);
        btnUpload->setEnabled(false);
        menuFirmwareUpgrade->setEnabled(true);
        return;
    }
    m_context.dialogs.message(FirmwareTexts::kConnectFailed);
    restoreNormalLine();
    if (m_context.link.Linked)
        exchange.Timer_USB_Read.start();
}

void TformMain::menuStartFirmwareUpgradeClick()
{
    if (!m_firmware || m_context.exchange.isBusy())
        return;
    m_context.exchange.Timer_USB_Read.stop();
    m_firmware->show();
    m_firmware->raise();
}

void TformMain::firmwareUpgradeCompleted()
{
    // The new firmware runs: the mode, and the legacy path with it, ends here.
    m_context.link.bootloaderLeft();
    m_context.link.LegacyUpgradeMode = false;
    RequestDeviceStatus();
    m_context.exchange.Timer_USB_Read.start();
    menuFirmwareUpgradeMode->setChecked(false);
    menuStartFirmwareUpgrade->setEnabled(false);
    m_context.exchange.FirmwareUpgradeMode = false;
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
    connect(btnUpload, &QPushButton::clicked, this, &TformMain::btnUploadClick);
    connect(menuLoadAlgorithmFromFile, &QAction::triggered, this,
        &TformMain::menuLoadAlgorithmFromFileClick);
    connect(&UploadCheckTimer, &QTimer::timeout, this, &TformMain::UploadCheckTimerTimer);
}

void TformMain::UploadCheckTimerTimer()
{
    lblStatus->setText(AlgorithmUpload::kUploadFailed);
}

void TformMain::uploadEnded(int outcome, bool restartPolling)
{
    switch (AlgorithmUpload::Outcome(outcome)) {
    case AlgorithmUpload::Outcome::Replied:
        break;
    case AlgorithmUpload::Outcome::NoReply:
        // The wait has an end: the player sees the failure and can use the editor again.
        lblStatus->setText(AlgorithmUpload::kUploadFailed);
        break;
    case AlgorithmUpload::Outcome::QueryFailed:
        // The pedal vanished (the transport has said so and the link lets go of it) or was
        // unlinked: the image did not arrive, whatever the label said while it went out.
        lblStatus->setText(AlgorithmUpload::kUploadFailed);
        return;
    case AlgorithmUpload::Outcome::NothingSent:
        break;
    }
    if (restartPolling && m_context.link.Linked)
        m_context.exchange.Timer_USB_Read.start();
}

void TformMain::btnUploadClick()
{
    MessageExchange &exchange = m_context.exchange;
    if (exchange.isBusy())
        return;
    exchange.Timer_USB_Read.stop();
    if (m_context.dialogs.confirm(AlgorithmUpload::kQuestion) == Dialogs::Answer::No) {
        exchange.Timer_USB_Read.start();
        return;
    }
    AlgorithmUpload::Outcome outcome = AlgorithmUpload::Outcome::NothingSent;
    if (exchange.isBusy()) // something started while the question was open
        return;
    {
        const MessageExchange::Busy busy(exchange);
        exchange.SendHexCommand(FxMessages::bypassMessage(true));
        Wait::pause(std::chrono::milliseconds(40));
        m_context.transport.ReportUSBErrorsActive = true;
        UploadCheckTimer.start();
        outcome = m_upload->uploadCarried(m_context.state.SelectedEffectName);
        UploadCheckTimer.stop();
    }
    if (outcome == AlgorithmUpload::Outcome::Replied)
        RequestDeviceStatus();
    uploadEnded(int(outcome), true);
}

void TformMain::menuLoadAlgorithmFromFileClick()
{
    MessageExchange &exchange = m_context.exchange;
    if (exchange.isBusy())
        return;
    const QString path = m_context.dialogs.openFileName(
        QStringLiteral("Open"), AlgorithmUpload::kFileFilter, m_algorithmFolder);
    if (path.isEmpty())
        return;
    // A file that cannot be sent whole is refused before anything reaches the pedal.
    QByteArray image;
    QString error;
    if (!AlgorithmUpload::readFile(path, image, error)) {
        m_context.dialogs.message(error);
        return;
    }
    if (m_context.dialogs.confirm(AlgorithmUpload::kQuestion) == Dialogs::Answer::No)
        return;
    if (exchange.isBusy())
        return;
    // The periodic read would take the pedal's reply.
    const bool polling = exchange.Timer_USB_Read.isActive();
    exchange.Timer_USB_Read.stop();
    AlgorithmUpload::Outcome outcome = AlgorithmUpload::Outcome::NothingSent;
    {
        const MessageExchange::Busy busy(exchange);
        exchange.SendHexCommand(FxMessages::bypassMessage(true));
        Wait::pause(std::chrono::milliseconds(400));
        m_context.transport.ReportUSBErrorsActive = true;
        UploadCheckTimer.start();
        m_algorithmFolder = QFileInfo(path).absolutePath();
        outcome = m_upload->uploadFile(path, image);
        UploadCheckTimer.stop();
    }
    uploadEnded(int(outcome), polling);
}
