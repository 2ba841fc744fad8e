#pragma once

#include "link/StatusRequest.h"

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QPushButton;
class StatusBlock;
struct EditorContext;
class TformFXsettings;

// Wires the main window's pedal-settings buttons and menu items (Save Parameters, Set Tuning,
// MIDI channel, Instrument Range, Bypass Status, Limit Range, Erase Settings, Upload Tuning
// Data) and the File menu's presets to the commands and the preset format. The logic lives in
// SettingsCommands, TuningData and PresetFile; this class only asks, shows and forwards.
class PedalSettingsMenu : public QObject {
    Q_OBJECT
public:
    // The main window's controls this class wires and ticks.
    struct Controls {
        QPushButton *btnSaveParameters = nullptr;
        QPushButton *btnSetTuning = nullptr;
        QList<QAction *> MIDIchannelItems;
        QAction *menuStandard = nullptr;
        QAction *menuLow = nullptr;
        QAction *menuStoreBypassStatus = nullptr;
        QAction *menuDoNotStoreBypassStatus = nullptr;
        QAction *menuRangeLimitON = nullptr;
        QAction *menuRangeLimitOFF = nullptr;
        QAction *menuEraseSettings = nullptr;
        QAction *menuUploadTuningsData = nullptr;
        QAction *menuSavePreset = nullptr;
        QAction *menuLoadPreset = nullptr;
    };
    // The status request with what the main window makes of it; Save Preset runs it first.
    using RequestStatus = std::function<StatusRequest::Outcome()>;

    PedalSettingsMenu(const Controls &controls, RequestStatus requestStatus, TformFXsettings &fx,
        EditorContext &context, QObject *parent);

    void btnSaveParametersClick();
    void btnSetTuningClick();
    void menuMIDIchannelsClickItem(const QString &caption);
    void menuStandardClick();
    void menuLowClick();
    void menuStoreBypassStatusClick();
    void menuDoNotStoreBypassStatusClick();
    void menuRangeLimitONClick();
    void menuRangeLimitOFFClick();
    void menuEraseSettingsClick();
    void menuUploadTuningsDataClick();
    void menuSavePresetClick();
    void menuLoadPresetClick();

    // The pedal's stored settings as a status block reports them: the Bypass Status,
    // Instrument Range and MIDI channel ticks, and the range kept for the tuning data.
    void showPedalSettings(const StatusBlock &block);

    // The folder both preset dialogs open in ("Preset" in the product folder).
    QString presetFolder() const;

private:
    // Whether a command may go to the pedal now: linked, and no exchange waiting for a reply.
    bool pedalFree() const;
    // Makes sure the preset folder exists; false (the player was told) when it cannot be made.
    bool makePresetFolder();
    void chooseInstrument(bool low);
    void tickInstrument(bool low);
    void tickStoreBypass(bool store);

    Controls m_controls;
    RequestStatus m_requestStatus;
    TformFXsettings &m_fx;
    EditorContext &m_context;
};
