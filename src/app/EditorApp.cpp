#include "app/EditorApp.h"

#include "settings/SettingsCommands.h"

#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "editor/EditorState.h"
#include "editor/SettingsFiles.h"
#include "app/TformMain.h"
#include "diagnostics/EepromTools.h"
#include "diagnostics/PeakingCalculator.h"
#include "console/TformPrint.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/TformFXsettings.h"
#include "link/CompositeBridge.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/UsbTransport.h"
#include "session/LinkSession.h"
#include "looks/WindowStyles.h"
#include "notecut/TformNoteTrackingFilter.h"
#include "desktop/DesktopShell.h"
#include "platform/LoggingDialogs.h"
#include "desktop/WidgetDialogs.h"
#include "desktop/WindowPlacement.h"
#include "update/SoftwareUpdates.h"
#include "updatewindow/TformNewVersionMsg.h"
#include "updatewindow/UpdateMenu.h"

#include <QCoreApplication>
#include <QEvent>

void LogRelay::ConsolePrint(const QString &text)
{
    (m_target ? static_cast<ConsoleLog &>(*m_target) : m_early).ConsolePrint(text);
}

void LogRelay::ConsoleAppend(const QString &text)
{
    (m_target ? static_cast<ConsoleLog &>(*m_target) : m_early).ConsoleAppend(text);
}

void LogRelay::attach(ConsoleLog *target)
{
    m_target = target;
    if (m_target) {
        for (const QString &line : m_early.lines())
            m_target->ConsoleAppend(line);
        m_early.clear();
    }
}

// Windows whose content comes with later work; they exist from the start like the others.
static std::unique_ptr<QWidget> makeWindow(const char *className, const QString &caption)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QString::fromLatin1(className));
    window->setWindowTitle(caption);
    return window;
}

namespace {

void dropPolishRequests(QWidget *window)
{
    QCoreApplication::removePostedEvents(window, QEvent::PolishRequest);
    const QList<QWidget *> controls = window->findChildren<QWidget *>();
    for (QWidget *control : controls)
        QCoreApplication::removePostedEvents(control, QEvent::PolishRequest);
}

} // namespace

void EditorApp::nameApplication()
{
    // No display name: the desktop would add it to every window's caption ("Debug Console —
    // Brumo Editor"). Dialogs take the application name instead.
    QCoreApplication::setApplicationName(QStringLiteral("Brumo Editor"));
    QCoreApplication::setApplicationVersion(TformMain::appVersion());
}

EditorApp::EditorApp(const Options &options)
{
    Dialogs *shownDialogs = options.dialogs;
    WidgetDialogs *widgetDialogs = nullptr;
    if (!shownDialogs) {
        auto own = std::make_unique<WidgetDialogs>();
        widgetDialogs = own.get();
        shownDialogs = own.get();
        m_ownDialogs = std::move(own);
    }
    // Every message the player sees goes to the debug console too.
    m_loggingDialogs = std::make_unique<LoggingDialogs>(*shownDialogs, m_log);
    Dialogs *dialogs = m_loggingDialogs.get();
    Shell *shell = options.shell;
    if (!shell) {
        m_ownShell = std::make_unique<DesktopShell>();
        shell = m_ownShell.get();
    }
    m_bridge = std::make_unique<CompositeBridge>();
    for (FtdiBridge *bridge : options.bridges)
        m_bridge->addBackend(bridge);

    m_settings = std::make_unique<SettingsFiles>(shell->documentsFolder());
    m_transport = std::make_unique<UsbTransport>(*m_bridge, *dialogs);
    m_exchange = std::make_unique<MessageExchange>(*m_transport, m_log, *dialogs);
    m_link = std::make_unique<DeviceLink>(*m_transport, *m_exchange, m_log);
    m_statusRequest = std::make_unique<StatusRequest>(*m_exchange, m_log, *dialogs);
    m_session = std::make_unique<LinkSession>(
        *m_transport, *m_exchange, *m_link, *m_statusRequest, *dialogs);
    m_state = std::make_unique<EditorState>();
    m_resourceLines = std::make_unique<ResourceLines>();
    m_resources = std::make_unique<ResourceLoader>(*m_resourceLines, *dialogs);
    m_parameters = std::make_unique<ParameterTable>();
    m_writer = std::make_unique<ParameterWriter>(*m_transport, m_log);
    // A dial turned just before Unlink still reaches the pedal: nothing the player set is lost.
    QObject::connect(m_session.get(), &LinkSession::aboutToUnlink, m_session.get(),
        [writer = m_writer.get()] { writer->flushPendingDial(); });
    m_settingsCommands =
        std::make_unique<SettingsCommands>(*m_transport, *m_exchange, *m_session, m_log, *dialogs);
    m_context.reset(new EditorContext{*dialogs, *shell, m_log, *m_settings, *m_transport,
                                      *m_exchange, *m_link, *m_statusRequest, *m_state,
                                      *m_resourceLines, *m_resources, *m_parameters, *m_writer,
                                      *m_settingsCommands, *m_session});
    m_updates = std::make_unique<SoftwareUpdates>(options.updates, *shell, *dialogs, m_log);

    // The saved look goes on before any window exists: styling built widgets again costs
    // start-up time.
    WindowStyles().applySavedStyle(m_settings->makerFolder(), &m_state->Look);
    m_main = std::make_unique<TformMain>(*m_context);
    if (widgetDialogs)
        widgetDialogs->setParent(m_main.get());
    m_firmwareUpgrade = std::make_unique<TformFirmwareUpgrade>(*m_context);
    m_main->setFirmwareWindow(m_firmwareUpgrade.get());
    m_console = std::make_unique<TformPrint>();
    m_log.attach(m_console.get());
    attachConsoleTools(*dialogs);
    m_fxSettings = std::make_unique<TformFXsettings>(*m_context);
    m_main->setEffectWindow(m_fxSettings.get());
    m_noteTrackingFilter = std::make_unique<TformNoteTrackingFilter>(*m_context);
    m_newVersionMsg = std::make_unique<TformNewVersionMsg>(m_main->currentAppVersion,
        m_updates->versionCheck(), m_updates->server(), *m_settings, *shell, *dialogs,
        [this] { m_updates->updateNow(); });
    m_updateUpdater = makeWindow("TformUpdateUpdater", QStringLiteral("UpdateUpdater"));

    // Every new widget asks to be polished on the next turn of the event loop. For the windows
    // that start hidden that work (most of it the style sheet's, and the effect window's lists
    // build their pop-ups) would come before the main window's first frame; showing a window
    // polishes it and all its controls anyway, so their requests are dropped here.
    for (QWidget *window : windows()) {
        if (window != m_main.get())
            dropPolishRequests(window);
    }

    wireSoftwareUpdates();

    QObject::connect(m_main.get(), &TformMain::consoleRequested, m_console.get(), [this] {
        m_console->show();
        m_console->raise();
    });

    // Closing the main window ends the program, whichever other windows are open: none of
    // them keeps it running. Each opens on the screen, at its designed place where that fits.
    m_onScreen = std::make_unique<WindowPlacement::OnScreenKeeper>();
    for (QWidget *window : windows()) {
        if (window != m_main.get())
            window->setAttribute(Qt::WA_QuitOnClose, false);
        m_onScreen->watch(window);
    }

    // Said once, now that the console exists to keep it too.
    for (const QString &notice : m_bridge->startupNotices())
        dialogs->message(notice);
}

void EditorApp::attachConsoleTools(Dialogs &dialogs)
{
    m_eepromTools = std::make_unique<EepromTools>(
        *m_transport, *m_exchange, *m_session, *m_settingsCommands, m_log, dialogs);
    m_console->attachEepromTools(m_eepromTools.get());
    m_calculator = std::make_unique<PeakingCalculator>(m_log, dialogs);
    m_console->attachCalculator(m_calculator.get());
}

void EditorApp::wireSoftwareUpdates()
{
    m_updateMenu = std::make_unique<UpdateMenu>(
        *m_main, *m_newVersionMsg, *m_updates, *m_settings, *m_loggingDialogs);
}

EditorApp::~EditorApp()
{
    // Windows go before the objects they use.
    m_updateMenu.reset();
    m_updateUpdater.reset();
    m_newVersionMsg.reset();
    m_noteTrackingFilter.reset();
    m_fxSettings.reset();
    m_log.attach(nullptr);
    m_console.reset();
    m_firmwareUpgrade.reset();
    m_main.reset();
    m_onScreen.reset();
    m_updates.reset();
}

QList<QWidget *> EditorApp::windows() const
{
    return {m_main.get(),         m_firmwareUpgrade.get(),    m_console.get(),
            m_fxSettings.get(),   m_noteTrackingFilter.get(), m_newVersionMsg.get(),
            m_updateUpdater.get()};
}
