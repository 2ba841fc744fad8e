#pragma once

#include "editor/EditorContext.h"
#include "log/ConsoleLog.h"
#include "desktop/WindowPlacement.h"
#include "update/UpdateServer.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <memory>

class CompositeBridge;
class EepromTools;
class PeakingCalculator;
class FtdiBridge;
class TformMain;
class TformPrint;
class TformFXsettings;
class LoggingDialogs;
class TformFirmwareUpgrade;
class SoftwareUpdates;
class TformNewVersionMsg;
class UpdateMenu;

// Lines logged before the debug console exists are kept and handed over when it arrives.
class LogRelay : public ConsoleLog
{
public:
    void ConsolePrint(const QString &text) override;
    void ConsoleAppend(const QString &text) override;
    void attach(ConsoleLog *target);

private:
    ConsoleLog *m_target = nullptr;
    MemoryLog m_early;
};

// Builds the editor: the program-wide objects, then the seven windows in their order.
class EditorApp
{
public:
    struct Options
    {
        Dialogs *dialogs = nullptr;        // null: real dialogs over the main window
        Shell *shell = nullptr;            // null: the real desktop
        QList<FtdiBridge *> bridges;       // not owned; listed in this order
        UpdateSettings updates;            // the update server and whom to trust
    };

    explicit EditorApp(const Options &options);
    ~EditorApp();

    // Names the application object (name and version), once it exists.
    static void nameApplication();

    TformMain &mainWindow() { return *m_main; }
    TformPrint &console() { return *m_console; }
    TformFXsettings &effectWindow() { return *m_fxSettings; }
    TformFirmwareUpgrade &firmwareWindow() { return *m_firmwareUpgrade; }
    EditorContext &context() { return *m_context; }
    SoftwareUpdates &updates() { return *m_updates; }
    TformNewVersionMsg &newVersionNotice() { return *m_newVersionMsg; }
    // The windows in creation order.
    QList<QWidget *> windows() const;

private:
    // The debug console's tools, which need the link's objects.
    void attachConsoleTools(Dialogs &dialogs);
    void wireSoftwareUpdates();

    std::unique_ptr<Dialogs> m_ownDialogs;
    std::unique_ptr<Dialogs> m_loggingDialogs;
    std::unique_ptr<Shell> m_ownShell;
    std::unique_ptr<CompositeBridge> m_bridge;
    LogRelay m_log;
    std::unique_ptr<SettingsFiles> m_settings;
    std::unique_ptr<UsbTransport> m_transport;
    std::unique_ptr<MessageExchange> m_exchange;
    std::unique_ptr<DeviceLink> m_link;
    std::unique_ptr<StatusRequest> m_statusRequest;
    std::unique_ptr<LinkSession> m_session;
    std::unique_ptr<EditorState> m_state;
    std::unique_ptr<ResourceLines> m_resourceLines;
    std::unique_ptr<ResourceLoader> m_resources;
    std::unique_ptr<ParameterTable> m_parameters;
    std::unique_ptr<ParameterWriter> m_writer;
    std::unique_ptr<SettingsCommands> m_settingsCommands;
    std::unique_ptr<EditorContext> m_context;
    std::unique_ptr<EepromTools> m_eepromTools;
    std::unique_ptr<PeakingCalculator> m_calculator;
    std::unique_ptr<SoftwareUpdates> m_updates;

    std::unique_ptr<TformMain> m_main;
    std::unique_ptr<TformFirmwareUpgrade> m_firmwareUpgrade;
    std::unique_ptr<TformPrint> m_console;
    std::unique_ptr<TformFXsettings> m_fxSettings;
    std::unique_ptr<QWidget> m_noteTrackingFilter;
    std::unique_ptr<TformNewVersionMsg> m_newVersionMsg;
    std::unique_ptr<QWidget> m_updateUpdater;
    std::unique_ptr<UpdateMenu> m_updateMenu;
    std::unique_ptr<WindowPlacement::OnScreenKeeper> m_onScreen;
};
