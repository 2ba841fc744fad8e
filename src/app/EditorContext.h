#pragma once

class ConsoleLog;
class DeviceLink;
class Dialogs;
class MessageExchange;
class SettingsFiles;
class Shell;
class StatusRequest;
class UsbTransport;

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
};
