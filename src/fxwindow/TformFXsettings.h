#pragma once

#include "fx/ControlAssignments.h"
#include "fx/ParameterTable.h"
#include "fx/SoundEditor.h"
#include "fxwindow/FxWindowForm.h"

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class StatusBlock;
struct EditorContext;

// The effect settings window: every parameter of the running effect as a dial, switch, list or
// box, changed live on the pedal; filled from the pedal's status block and from presets. Also
// holds the control assignments and the footswitch choice that the main window uploads.
//
// Guarded handlers (dials, bypass, harmonic pitch, note-cut boxes) stay silent while the
// shared LoadingFromDevice flag is set; the four parameter switches always send. Controls set
// from code run their handler only when their state actually changes.
class TformFXsettings : public QWidget, public FxWindowForm {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 440;
    static constexpr int kClientHeight = 432;
    static constexpr int kAssignButtonPauseMs = 100;
    // Outline of the window's lines and frames once shown (ghost white).
    static constexpr QRgb kOutlineColor = 0xFFF8F8FF;

    explicit TformFXsettings(EditorContext &context, QWidget *parent = nullptr);

    // Enables or disables every control of the window at once.
    void EnableEffectControls(bool status);
    // Writes the bypass command at once: on bypasses the effect.
    void SendBypass(bool on);
    // Shows the pedal as bypassed (on) or active without sending anything.
    void showBypass(bool on);

    // Decoders of the pedal's status block: each shows its own fields.
    void getFootswitchMode(const StatusBlock &status);
    void getTuning(const StatusBlock &status);
    void getAssignments(const StatusBlock &status);
    void getBypassStatus(const StatusBlock &status);
    void getParameterValues(const StatusBlock &status);
    // Sets every control from the records' values; send_now writes changed dials at once
    // instead of through the throttle.
    void SetControlsFromValues(bool send_now);
    // A preset: its words become the records' values, the controls show them, and the writes
    // that turn the records' old sound into the preset (Sound::writesTo) go out at once.
    void LoadPresetValues(const Sound &preset);

    // Control assignments and footswitch behaviour, as hex command text.
    QString BuildAssignMessage();
    QString BuildFootswitchMessage();
    // The main window's Assign and Set Footswitch Mode buttons.
    void btnAssignClick();
    void btnSetFootswitchModeClick();
    // The button btnAssignClick disables for a moment after an upload; may be null.
    void setAssignButton(QPushButton *button) { m_assignButton = button; }
    // What the five assignment lists show.
    const ControlAssignments &assignments() const { return m_assignments; }

    // The main window's hidden "Enable All Parameters" item: flips the flag and enables the
    // dials accordingly. Returns the new state for the item's check mark.
    bool OnClickEnableAllParameters();
    bool EnableAllParameters() const { return m_enableAllParameters; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectHandlers();

    // FormShow: the selected effect's image and its parameter addresses.
    void FormShow();
    void applyOutlineColor();

    // Handlers, by the status word of the control's parameter.
    void dialChange(int statusWord, int angle);
    void switchChange(int statusWord, bool on);
    void noteCutChange(int statusWord);
    void cmbVariableWavePitchChange(int index);
    void swtBypassSwitch(bool on);
    void cmbGuitarTuningChange(int index);
    void cmbSemitonesVariationChange(int index);
    void assignListChange(int slot);
    void ControlUNOassignOnChange() { assignListChange(0); }
    void ControlDUEassignOnChange() { assignListChange(1); }
    void ControlTREassignOnChange() { assignListChange(2); }
    void ControlQUATTROAssignOnChange() { assignListChange(3); }
    void RemoteAssignOnChange() { assignListChange(4); }

    // Sets every control from its record, in Sound::controlOrder(); one control.
    void showValues();
    void showValue(int statusWord);

    QComboBox *assignList(int slot) const;
    bool loadingFromDevice() const;

    EditorContext &m_context;
    SoundEditor m_editor;
    ControlAssignments m_assignments;
    // The parameters' controls, by status word.
    std::array<QWidget *, ParameterTable::kCount> m_controls {};
    QPointer<QPushButton> m_assignButton;
    bool m_enableAllParameters = false;
    // While controls are set from their records' values; and for a dial, the word its change
    // echoes, if any (ParameterControls::dialShown).
    bool m_settingFromValue = false;
    // While controls only show values: no handler sends.
    bool m_showOnly = false;
    bool m_pitchListStyled = false;
    std::optional<quint32> m_echoWord;
    QColor m_outlineColor;
};
