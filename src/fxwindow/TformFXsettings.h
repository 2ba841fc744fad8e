#pragma once

#include <QColor>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;
class RotaryDial;
class ToggleSwitch;
class assignable_parameter;
class standard_parameter;
struct EditorContext;

// The effect settings window: every parameter of the running effect as a dial, switch, list or
// box, changed live on the pedal; filled from the pedal's status block and from presets. Also
// holds the control assignments and the footswitch choice that the main window uploads.
//
// Guarded handlers (dials, bypass, harmonic pitch, note-cut boxes) stay silent while the
// shared LoadingFromDevice flag is set; the four parameter switches always send. Controls set
// from code run their handler only when their state actually changes.
class TformFXsettings : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 440;
    static constexpr int kClientHeight = 432;
    static constexpr int kPitchRowsVisible = 12;
    static constexpr int kAssignMessageBytes = 16;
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

    // Decoders of the pedal's status block (context.exchange.received_bytes_array), each given
    // the index of its first byte.
    void getFootswitchMode(int index);
    void getTuning(int index);
    void getAssignments(int index);
    void getBypassStatus(int buffer_index);
    void getParameterValues(int index);
    // Sets every control from the records' values; send_now writes changed dials at once
    // instead of through the throttle.
    void SetControlsFromValues(bool send_now);
    // A preset's nineteen words (status word order): each becomes its record's value, the
    // controls show them, and every word that differs from what the pedal holds is sent at
    // once, the word itself (for the stepped dials, the dial word of the step). Words equal to
    // the pedal's send nothing.
    void LoadPresetValues(const std::array<quint32, 19> &words);

    // Control assignments and footswitch behaviour, as hex command text.
    QString BuildAssignMessage();
    QString BuildFootswitchMessage();
    // The main window's Assign and Set Footswitch Mode buttons.
    void btnAssignClick();
    void btnSetFootswitchModeClick();
    // The button btnAssignClick disables for a moment after an upload; may be null.
    void setAssignButton(QPushButton *button) { m_assignButton = button; }

    // The main window's hidden "Enable All Parameters" item: flips the flag and enables the
    // dials accordingly. Returns the new state for the item's check mark.
    bool OnClickEnableAllParameters();
    bool EnableAllParameters() const { return m_enableAllParameters; }

    // Entry s is true while assignment list s (Control I, II, III, IV, Remote) shows a parameter.
    std::array<bool, 5> ControlAssigned {};

    // Controls, named as the rest of the editor knows them.
    RotaryDial *dialDry = nullptr;
    RotaryDial *dialMinus1Oct = nullptr;
    RotaryDial *dialSubMix = nullptr;
    RotaryDial *dialMinus2Oct = nullptr;
    RotaryDial *dialLowPass = nullptr;
    RotaryDial *dialHighPass = nullptr;
    RotaryDial *dialRange = nullptr;
    RotaryDial *dialDryHPF = nullptr;
    RotaryDial *dialInputLevel = nullptr;
    RotaryDial *dialClipWave = nullptr;
    RotaryDial *dial1stHarmonic = nullptr;
    RotaryDial *dialNoiseGateThreshold = nullptr;
    ToggleSwitch *swtWave = nullptr;
    ToggleSwitch *swtSplit = nullptr;
    ToggleSwitch *swtBypass = nullptr;
    ToggleSwitch *swtLimitRange = nullptr;
    ToggleSwitch *swtNoiseGateStatus = nullptr;
    QComboBox *cmbVariableWavePitch = nullptr;
    QLabel *lblHarmonicPitch = nullptr;
    QCheckBox *chkDominantNoteCut = nullptr;
    QCheckBox *chkHighNoteCut = nullptr;
    QComboBox *cmbGuitarTuning = nullptr;
    QComboBox *cmbSemitonesVariation = nullptr;
    QLabel *lblSemitones = nullptr;
    QGroupBox *Rectangle1 = nullptr; // the harmonic
    QGroupBox *Rectangle2 = nullptr; // "Tracking Functions"
    QGroupBox *Rectangle3 = nullptr; // "Noise Gate"
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;

    QGroupBox *lblAssignControls = nullptr; // "Assign Controls"
    QComboBox *cmbAssignCtrlUNO = nullptr;
    QComboBox *cmbAssignCtrlDUE = nullptr;
    QComboBox *cmbAssignCtrlTRE = nullptr;
    QComboBox *cmbAssignCtrlQUATTRO = nullptr;
    QComboBox *cmbAssignRemote = nullptr;
    QLabel *lblAssignCtrlUNO = nullptr;
    QLabel *lblAssignCtrlDUE = nullptr;
    QLabel *lblAssignCtrlTRE = nullptr;
    QLabel *lblAssignCtrlQUATTRO = nullptr;
    QLabel *lblAssignRemote = nullptr;
    QLabel *lblFtswShortPress = nullptr;
    QLabel *lblFtswLongPress = nullptr;
    QButtonGroup *FtswShortPress = nullptr;
    QButtonGroup *FtswLongPress = nullptr;
    QRadioButton *chkBypassShortPress = nullptr;
    QRadioButton *chkChangePresetShortPress = nullptr;
    QRadioButton *chkBypassLongPress = nullptr;
    QRadioButton *chkChangePresetLongPress = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildLayout();
    void giveHints();
    void connectHandlers();

    // FormShow: the selected effect's image and its parameter addresses.
    void FormShow();
    void applyOutlineColor();

    // Handlers.
    void standardDialChange(RotaryDial *dial, int statusWord, int angle);
    void assignableDialChange(RotaryDial *dial, int statusWord, int angle);
    // Sets a dial to the angle of its record's value; its change handler then echoes the
    // value's own word (see echoValue).
    void setDialFromValue(RotaryDial *dial, int statusWord, quint32 scale);
    void echoValue(quint16 address, const QString &name);
    // Sets every control from its record.
    void showValues();
    // Sends a record's value at once, in the message its control sends.
    void sendValue(int statusWord);
    void standardSwitchChange(int statusWord, quint32 word);
    void assignableSwitchChange(int statusWord, quint32 word);
    void swtBypassSwitch(bool on);
    void cmbVariableWavePitchChange(int index);
    void noteCutChange(QCheckBox *box, int statusWord);
    void cmbGuitarTuningChange(int index);
    void cmbSemitonesVariationChange(int index);
    void assignListChange(int slot);
    void ControlUNOassignOnChange() { assignListChange(0); }
    void ControlDUEassignOnChange() { assignListChange(1); }
    void ControlTREassignOnChange() { assignListChange(2); }
    void ControlQUATTROAssignOnChange() { assignListChange(3); }
    void RemoteAssignOnChange() { assignListChange(4); }

    QComboBox *assignList(int slot) const;
    // Address of the record a Control I to IV list shows; nothing for "Not Assigned".
    std::optional<quint16> assignedAddress(int slot) const;
    bool loadingFromDevice() const;

    EditorContext &m_context;
    QPointer<QPushButton> m_assignButton;
    bool m_enableAllParameters = false;
    // While controls are set from their records' values; and for a dial, the word its change
    // echoes, if any.
    bool m_settingFromValue = false;
    // While controls only show values: no handler sends.
    bool m_showOnly = false;
    bool m_pitchListStyled = false;
    std::optional<quint32> m_echoWord;
    QColor m_outlineColor;
};
