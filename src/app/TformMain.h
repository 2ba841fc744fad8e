#pragma once

#include "link/StatusRequest.h"
#include "session/VersionGate.h"

#include <QList>
#include <QMainWindow>
#include <QTimer>

class AlgorithmUpload;
class AlgorithmUploadControls;
class StatusBlock;
class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
struct EditorContext;
class TformFXsettings;
class PedalSettingsMenu;
class FirmwareUpgradeMenu;
class PedalBackupMenu;
class LookMenu;
class TformFirmwareUpgrade;

// The main window: the linked pedal, its versions, the effect list and the device buttons,
// with the whole menu bar.
class TformMain : public QMainWindow
{
    Q_OBJECT
public:
    static const QString kNoDeviceFound;     // "No device found"
    static const QString kSupportPath;       // "/contact-us/"
    static const QString kMakerSite;         // the maker's web address
    static const QString kUnknownEffect;     // %1: the pedal's effect number

    explicit TformMain(EditorContext &context, QWidget *parent = nullptr);
    ~TformMain() override;

    // The editor's version, major and minor number ("1.16").
    static QString appVersion();

    PedalSettingsMenu *settingsMenu() const { return m_settingsMenu; }
    FirmwareUpgradeMenu *firmwareMenu() const { return m_firmwareMenu; }
    PedalBackupMenu *backupMenu() const { return m_backupMenu; }
    LookMenu *lookMenu() const { return m_lookMenu; }
    // The effect settings window this window opens and fills; set once at start-up.
    void setEffectWindow(TformFXsettings *window);
    // The firmware window Start Firmware Upgrade shows; set once at start-up.
    void setFirmwareWindow(TformFirmwareUpgrade *window);
    // Loads the selected entry's algorithm image; false when it has no image.
    bool GetResourceFile();
    void OpenEffectWindow();
    void EnableDeviceButtons(bool enabled);

    // The upload behind Upload Selected and Load Effect From File.
    AlgorithmUpload &algorithmUpload();

    // Enables or disables the controls that need a linked pedal.
    void EnableUSBobjects(bool status);
    // Link, also run from Scan's question.
    void Link();

    bool ShowUpdateMessage = true;
    bool ReportUSBErrors = false;
    QString currentAppVersion;

    // Controls, named as the rest of the editor knows them.
    QLabel *lblDeviceName = nullptr;
    QLabel *lblFirmwareVersion = nullptr;
    QLabel *lblAlgorithmVersion = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnUpload = nullptr;
    QPushButton *btnRequest = nullptr;
    QPushButton *btnSaveParameters = nullptr;
    QPushButton *btnAssign = nullptr;
    QPushButton *btnSetFootswitchMode = nullptr;
    QPushButton *btnSetTuning = nullptr;
    QListWidget *lstEffects = nullptr;
    QCheckBox *chkFirmwareUpgradeMode = nullptr;
    QPushButton *btnGetFXInfo = nullptr;
    QTimer UploadCheckTimer;
    QTimer TimerCheckWebVersion;

    QMenu *menuFile = nullptr;
    QAction *menuLoadPreset = nullptr;
    QAction *menuSavePreset = nullptr;
    QAction *menuLoadAlgorithmFromFile = nullptr;
    QAction *menuBackupPedal = nullptr;
    QAction *menuRestorePedal = nullptr;
    QMenu *menuConnection = nullptr;
    QAction *menuScan = nullptr;
    QAction *menuConnect = nullptr;
    QAction *menuDisconnect = nullptr;
    QMenu *menuSettings = nullptr;
    QMenu *menuLook = nullptr;
    QMenu *menuMIDI = nullptr;
    QMenu *menuMIDIchannel = nullptr;
    QAction *menuEnableAllParameters = nullptr;
    QAction *menuUploadTuningsData = nullptr;
    QAction *menuReportUSBErrors = nullptr;
    QMenu *menuInstrumentRange = nullptr;
    QAction *menuStandard = nullptr;
    QAction *menuLow = nullptr;
    QMenu *menuBypassStatus = nullptr;
    QAction *menuStoreBypassStatus = nullptr;
    QAction *menuDoNotStoreBypassStatus = nullptr;
    QMenu *menuRangeLimit = nullptr;
    QAction *menuRangeLimitOFF = nullptr;
    QAction *menuRangeLimitON = nullptr;
    QMenu *menuFirmwareUpgrade = nullptr;
    QAction *menuFirmwareUpgradeMode = nullptr;
    QAction *menuStartFirmwareUpgrade = nullptr;
    QAction *menuEraseSettings = nullptr;
    QMenu *menuInfo = nullptr;
    QAction *menuSupport = nullptr;
    QAction *menuAppVersion = nullptr;
    QAction *menuNewAppVersion = nullptr;
    QAction *menuUpdateNow = nullptr;
    QAction *menuShowUpdateMsg = nullptr;
    QAction *menuSerialNumber = nullptr;
    QList<QAction *> MIDIchannelItems;  // index 0 "OMNI", index n channel n

signals:
    // Ctrl+Shift+P: the debug console is asked for.
    void consoleRequested();
    // The window is closing, and with it the editor: work under way is to end now.
    void closing();

public slots:
    void menuScanClick();
    void ConnectOnClick();
    void menuDisconnectClick();
    void btnRequestClick();
    // The status request and what the window makes of it; returns how the request went.
    StatusRequest::Outcome RequestDeviceStatus();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The layout (TformMainLayout.cpp).
    void buildControls();
    // The menu bar, then the window's fixed size, which depends on it.
    void buildMenus();
    void buildMidiChannelItems();
    void runCreationSequence();
    void FillEffectList();
    void effetto_cliccato(QListWidgetItem *item);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void move_up_or_down(int key);
    void menuReportUSBErrorsClick();
    void menuInfoShow();
    void menuSupportClick();

    void closeEffectWindow();
    // The controls that need a linked pedal, switched together: the device buttons, Upload
    // Selected and the pedal's menu items.
    void enablePedalControls(bool enabled);
    // What the window shows when the session links or lets go.
    void showLinked();
    void showUnlinked();
    // Selects the list entry of the pedal's effect and loads its image; false (with a message)
    // when the number is not one of the list's.
    bool selectPedalEffect(const StatusBlock &block);
    VersionGate versionGate() const;
    void showMessages(const QStringList &messages);

    // The Firmware Upgrade menu's wiring, with the windows it holds still during an upgrade.
    void connectFirmwareMenu();

    // Upload Selected and Load Effect From File.
    void connectUploadControls();

    EditorContext &m_context;
    TformFXsettings *m_fx = nullptr;
    PedalSettingsMenu *m_settingsMenu = nullptr;
    AlgorithmUploadControls *m_uploadControls = nullptr;
    FirmwareUpgradeMenu *m_firmwareMenu = nullptr;
    PedalBackupMenu *m_backupMenu = nullptr;
    LookMenu *m_lookMenu = nullptr;
};
