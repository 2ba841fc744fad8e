#pragma once

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QRadioButton;
class QWidget;
class RotaryDial;
class ToggleSwitch;

// The effect settings window's form: its controls with their names, captions, items, initial
// states and hints, and where they sit. The window (TformFXsettings) sets it up on itself and
// wires the controls to the pedal.
class FxWindowForm {
public:
    static constexpr int kPitchRowsVisible = 12;

    // Creates the controls on window, with no handler connected yet, and lays them out.
    void setupForm(QWidget *window);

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

private:
    void buildControls(QWidget *window);
    void buildLayout(QWidget *window);
    void giveHints();
};
