#pragma once

#include <QObject>

struct EditorContext;
class TformMain;
class TformFXsettings;

// Wires the main window's pedal-settings buttons and menu items (Save Parameters, Set Tuning,
// MIDI channel, Instrument Range, Bypass Status, Limit Range, Erase Settings, Upload Tuning
// Data) and the File menu's presets to the commands and the preset format. The logic lives in
// SettingsCommands, TuningData and PresetFile; this class only asks, shows and forwards.
class PedalSettingsMenu : public QObject {
    Q_OBJECT
public:
    PedalSettingsMenu(TformMain &main, TformFXsettings &fx, EditorContext &context);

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

    // The folder both preset dialogs open in ("Preset" in the product folder).
    QString presetFolder() const;

private:
    // Whether a command may go to the pedal now: linked, and no exchange waiting for a reply.
    bool pedalFree() const;
    // Makes sure the preset folder exists; false (the player was told) when it cannot be made.
    bool makePresetFolder();
    void chooseInstrument(bool low);

    TformMain &m_main;
    TformFXsettings &m_fx;
    EditorContext &m_context;
};
