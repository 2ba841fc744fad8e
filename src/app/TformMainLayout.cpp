/*
 * Builds the main window's widgets and menu bar in code, with fixed pixel geometry. buildControls
 * puts a fixed-size client widget in the centre and places labels, the effect list and a column of
 * buttons inside it at absolute positions. buildMenus fills the menu bar and then fixes the whole
 * window to the client size plus the bar's height. buildMidiChannelItems fills the Channel submenu
 * that buildMenus creates, so it must run after buildMenus. Each widget, menu and action gets an
 * object name, in most cases the name of the member that holds it, and several start disabled or
 * hidden. Only a few signals are connected here.
 */
#include "app/TformMain.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

// The main window's controls and menu bar, as a form designer would lay them out; what they do
// is wired in TformMain.cpp.

namespace {

// Client area size in pixels. buildControls fixes the central widget to it, and buildMenus fixes
// the window to it plus the menu bar's height: a 22-pixel bar would give a 356 x 250 window.
constexpr int kClientWidth = 356;
constexpr int kClientHeight = 228;

// Appends an action to menu, sets its object name and enabled state, and returns it so the caller
// can keep it in a member. Because enabled defaults to true, callers pass false only for entries
// that start greyed out. The menu created the action and is its parent.
QAction *addItem(QMenu *menu, const char *name, const QString &caption, bool enabled = true)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setEnabled(enabled);
    return action;
}

// Names both the submenu and the action that shows it in its parent. Callers enable, disable or
// hide a whole submenu through menuAction(), as buildMenus does for Instrument Range, Bypass
// Status and Limit Range.
QMenu *addSubmenu(QMenu *parent, const char *name, const QString &caption)
{
    QMenu *menu = parent->addMenu(caption);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

// Every child is parented to client, so Qt deletes it with the window, and the members only hold
// plain pointers. Geometries are x, y, width, height inside the kClientWidth x kClientHeight area.
void TformMain::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("mainClient"));
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    // The rectangles read x, y, width, height. For example, {10, 6, 336, 20} spans x 10 to 346,
    // which leaves a 10-pixel margin on each side of the 356-wide client.
    auto label = [client](const char *name, const QString &text, QRect geometry) {
        auto *l = new QLabel(text, client);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(geometry);
        return l;
    };
    lblDeviceName = label("lblDeviceName", kNoDeviceFound, {10, 6, 336, 20});
    // Bolds a copy of the label's own font, so the label keeps its family and size.
    QFont nameFont = lblDeviceName->font();
    nameFont.setBold(true);
    lblDeviceName->setFont(nameFont);
    // The two version labels share a row: the first covers x 10 to 170 and the second x 176 to
    // 346.
    lblFirmwareVersion = label("lblFirmwareVersion", QStringLiteral("Device Firmware:"), {10, 28, 160, 18});
    lblFirmwareVersion->setToolTip(QStringLiteral("Shows which firmware is currently installed on the pedal"));
    lblAlgorithmVersion = label("lblAlgorithmVersion", QStringLiteral("Device Algorithm:"), {176, 28, 170, 18});
    // Placed at y 206 with height 20, so it ends at 226, inside the 228-pixel client and just
    // below the last button.
    lblStatus = label("lblStatus", QStringLiteral("Status: "), {10, 206, 336, 20});

    // Covers x 10 to 156 and y 52 to 202, to the left of the button column and level with its
    // first button.
    lstEffects = new QListWidget(client);
    lstEffects->setObjectName(QStringLiteral("lstEffects"));
    lstEffects->setGeometry(10, 52, 146, 150);
    // Events for the list pass through TformMain's eventFilter before the list handles them.
    lstEffects->installEventFilter(this);
    connect(lstEffects, &QListWidget::itemClicked, this, &TformMain::effetto_cliccato);

    // Every button uses x 164 and width 182, so it ends at 346 like the labels, and height 24.
    // Callers step top by 26: 52, 78 and so on up to 182, which leaves 2-pixel gaps. The last
    // button ends at 206, where lblStatus begins.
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
    // Like the checkbox, it gets no geometry and is both disabled and hidden, so showing it alone
    // would not make it clickable.
    btnGetFXInfo = new QPushButton(QStringLiteral("?"), client);
    btnGetFXInfo->setObjectName(QStringLiteral("btnGetFXInfo"));
    btnGetFXInfo->setEnabled(false);
    btnGetFXInfo->hide();

    // Of the buttons, only btnRequest is connected in this method.
    connect(btnRequest, &QPushButton::clicked, this, &TformMain::btnRequestClick);
}

// Adds the menus in bar order: File, Connection, Settings, Firmware Upgrade and Info. The window
// size is fixed last, once the bar holds every menu.
void TformMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar1"));
    // Keeps the bar inside the window rather than in a platform-wide menu bar, so its height
    // counts in the setFixedSize at the end.
    bar->setNativeMenuBar(false);

    menuFile = bar->addMenu(QStringLiteral("File"));
    menuFile->setObjectName(QStringLiteral("menuFile"));
    // Every File entry starts disabled.
    menuLoadPreset = addItem(menuFile, "menuLoadPreset", QStringLiteral("Load Preset"), false);
    menuSavePreset = addItem(menuFile, "menuSavePreset", QStringLiteral("Save Preset"), false);
    menuLoadAlgorithmFromFile = addItem(menuFile, "menuLoadAlgorithmFromFile",
                                        QStringLiteral("Load Effect From File"), false);
    menuFile->addSeparator();
    menuBackupPedal = addItem(menuFile, "menuBackupPedal", QStringLiteral("Backup Pedal…"), false);
    menuRestorePedal
        = addItem(menuFile, "menuRestorePedal", QStringLiteral("Restore Pedal…"), false);

    menuConnection = bar->addMenu(QStringLiteral("Connection"));
    menuConnection->setObjectName(QStringLiteral("menuConnection"));
    // Scan and Link start enabled and Unlink disabled. All three are connected to TformMain slots.
    menuScan = addItem(menuConnection, "menuScan", QStringLiteral("Scan"));
    menuConnect = addItem(menuConnection, "menuConnect", QStringLiteral("Link"));
    menuDisconnect = addItem(menuConnection, "menuDisconnect", QStringLiteral("Unlink"), false);
    connect(menuScan, &QAction::triggered, this, &TformMain::menuScanClick);
    connect(menuConnect, &QAction::triggered, this, &TformMain::ConnectOnClick);
    connect(menuDisconnect, &QAction::triggered, this, &TformMain::menuDisconnectClick);

    menuSettings = bar->addMenu(QStringLiteral("Settings"));
    menuSettings->setObjectName(QStringLiteral("menuSettings"));
    // menuLook and menuMIDI get no plain entries here. menuMIDIchannel, nested in MIDI, is filled
    // by buildMidiChannelItems.
    menuLook = addSubmenu(menuSettings, "menuLook", QStringLiteral("Look"));
    menuMIDI = addSubmenu(menuSettings, "menuMIDI", QStringLiteral("MIDI"));
    menuMIDIchannel = addSubmenu(menuMIDI, "menuMIDIchannel", QStringLiteral("Channel"));
    menuEnableAllParameters = addItem(menuSettings, "menuEnableAllParameters",
                                      QStringLiteral("Enable All Parameters"));
    // The action exists but is hidden from the menu.
    menuEnableAllParameters->setVisible(false);
    menuUploadTuningsData = addItem(menuSettings, "menuUploadTuningsData",
                                    QStringLiteral("Upload Tuning Data"));
    menuReportUSBErrors = addItem(menuSettings, "menuReportUSBErrors",
                                  QStringLiteral("Report USB Errors"));
    // Checkable, and checked from the start. The triggered signal reaches menuReportUSBErrorsClick
    // each time the user toggles it.
    menuReportUSBErrors->setCheckable(true);
    menuReportUSBErrors->setChecked(true);
    connect(menuReportUSBErrors, &QAction::triggered, this, &TformMain::menuReportUSBErrorsClick);
    menuInstrumentRange = addSubmenu(menuSettings, "menuInstrumentRange",
                                     QStringLiteral("Instrument Range"));
    // The whole submenu is greyed out through its menuAction. Its two checkable entries start
    // unchecked.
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
    // Of the two bypass entries, only Do Not Store starts checked.
    menuDoNotStoreBypassStatus->setChecked(true);
    // Never shown; the device controls still switch it with the others.
    menuRangeLimit = addSubmenu(menuSettings, "menuRangeLimit", QStringLiteral("Limit Range"));
    menuRangeLimitOFF = addItem(menuRangeLimit, "menuRangeLimitOFF", QStringLiteral("Range Limit OFF"));
    menuRangeLimitON = addItem(menuRangeLimit, "menuRangeLimitON", QStringLiteral("Range Limit ON"));
    menuRangeLimitOFF->setCheckable(true);
    menuRangeLimitON->setCheckable(true);
    // Both the submenu's action and its entries exist, so code can switch them, but the submenu is
    // disabled and invisible.
    menuRangeLimit->menuAction()->setEnabled(false);
    menuRangeLimit->menuAction()->setVisible(false);

    menuFirmwareUpgrade = bar->addMenu(QStringLiteral("Firmware Upgrade"));
    menuFirmwareUpgrade->setObjectName(QStringLiteral("menuFirmwareUpgrade"));
    // Upgrade Mode starts enabled, while Start Firmware Upgrade and Erase Settings start disabled.
    menuFirmwareUpgradeMode = addItem(menuFirmwareUpgrade, "menuFirmwareUpgradeMode",
                                      QStringLiteral("Upgrade Mode"));
    menuStartFirmwareUpgrade = addItem(menuFirmwareUpgrade, "menuStartFirmwareUpgrade",
                                       QStringLiteral("Start Firmware Upgrade"), false);
    menuEraseSettings = addItem(menuFirmwareUpgrade, "menuEraseSettings",
                                QStringLiteral("Erase Settings"), false);

    menuInfo = bar->addMenu(QStringLiteral("Info"));
    menuInfo->setObjectName(QStringLiteral("menuInfo"));
    // menuInfoShow runs each time the Info menu is about to open, before its entries are drawn.
    connect(menuInfo, &QMenu::aboutToShow, this, &TformMain::menuInfoShow);
    menuSupport = addItem(menuInfo, "menuSupport", QStringLiteral("Support"));
    connect(menuSupport, &QAction::triggered, this, &TformMain::menuSupportClick);
    // The version and serial entries are disabled, so they show text without acting when clicked.
    menuAppVersion = addItem(menuInfo, "menuAppVersion", QStringLiteral("Editor Version: "), false);
    menuNewAppVersion = addItem(menuInfo, "menuNewAppVersion",
                                QStringLiteral("New version available:"), false);
    menuUpdateNow = addItem(menuInfo, "menuUpdateNow", QStringLiteral("Update Now"), false);
    menuShowUpdateMsg = addItem(menuInfo, "menuShowUpdateMsg", QStringLiteral("Show Update Message"));
    menuShowUpdateMsg->setCheckable(true);
    menuSerialNumber = addItem(menuInfo, "menuSerialNumber", QStringLiteral("Device Serial: "), false);
    // The bar's size hint is taken only after every menu has been added. For example, with a
    // 22-pixel bar the window becomes 356 x 250 and cannot be resized.
    setFixedSize(kClientWidth, kClientHeight + bar->sizeHint().height());
    move(37, 31);
}

// Rebuilds the Channel submenu. The menu is cleared first, and clear() deletes the actions it
// owns, so MIDIchannelItems must be emptied too, or it would keep dangling pointers. Repeated
// calls therefore never pile up entries. Afterward, index 0 is OMNI and index n is channel n, 17
// entries in all.
void TformMain::buildMidiChannelItems()
{
    menuMIDIchannel->clear();
    MIDIchannelItems.clear();
    MIDIchannelItems.append(addItem(menuMIDIchannel, "menuMIDIchannelOMNI", QStringLiteral("OMNI")));
    for (int channel = 1; channel <= 16; ++channel) {
        // Channels 1 to 16 are added directly rather than through addItem, named menuMIDIchannel1
        // to menuMIDIchannel16.
        QAction *item = menuMIDIchannel->addAction(QString::number(channel));
        item->setObjectName(QStringLiteral("menuMIDIchannel%1").arg(channel));
        MIDIchannelItems.append(item);
    }
    // Makes all 17 entries checkable, OMNI included, but checks none of them. std::as_const keeps
    // the range loop from detaching the Qt container.
    for (QAction *item : std::as_const(MIDIchannelItems))
        item->setCheckable(true);
}
