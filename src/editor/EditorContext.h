#pragma once

class ConsoleLog;
class DeviceLink;
class LinkSession;
class Dialogs;
class MessageExchange;
class SettingsFiles;
class Shell;
class StatusRequest;
class UsbTransport;
class ResourceLines;
class ResourceLoader;
class ParameterTable;
class ParameterWriter;
class SettingsCommands;
struct EditorState;

// The program-wide objects, created once by EditorApp and handed to the windows.
struct EditorContext
{
    Dialogs &dialogs;
    Shell &shell;
    ConsoleLog &log;
    SettingsFiles &settings;
    UsbTransport &transport;
    MessageExchange &exchange;
    DeviceLink &link;
    StatusRequest &statusRequest;
    EditorState &state;
    ResourceLines &resourceLines;
    ResourceLoader &resources;
    ParameterTable &parameters;
    ParameterWriter &writer;
    SettingsCommands &settingsCommands;
    // The link's state and modes; every change of them goes through it.
    LinkSession &session;
};
