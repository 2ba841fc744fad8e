#pragma once

#include "update/VersionCheck.h"

#include <QObject>

class Dialogs;
class SettingsFiles;
class SoftwareUpdates;
class TformMain;
class TformNewVersionMsg;

// The Info menu's update items and the one-second check after start-up: the main window's
// side of the software updates.
class UpdateMenu : public QObject {
    Q_OBJECT
public:
    UpdateMenu(TformMain &main, TformNewVersionMsg &notice, SoftwareUpdates &updates,
        SettingsFiles &settings, Dialogs &dialogs);

private:
    void checkmostrecentversiononwebsite();
    void showOutcome(VersionCheck::Outcome outcome);
    void menuShowUpdateMsgClick();

    TformMain &m_main;
    TformNewVersionMsg &m_notice;
    SoftwareUpdates &m_updates;
    SettingsFiles &m_settings;
    Dialogs &m_dialogs;
};
