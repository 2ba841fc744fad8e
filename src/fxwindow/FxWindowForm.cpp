/*
 * Builds the effect settings window's widgets in three ordered steps. buildControls creates, names
 * and parents every control and stores the pointers, buildLayout places those stored pointers into
 * nested layouts, and giveHints sets tooltips. Layout and hints read the members that
 * buildControls fills, so setupForm must keep this order. The anonymous helpers give each new
 * widget its object name and starting look. No signal is connected here.
 */
#include "fxwindow/FxWindowForm.h"

#include "fx/ControlAssignments.h"
#include "fx/ParameterTable.h"
#include "fxwindow/FxWindowTexts.h"
#include "looks/RotaryDial.h"
#include "looks/ToggleSwitch.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace T = FxWindowTexts;

namespace {

// Names a new control as the rest of the editor knows it.
template <typename Widget> Widget *named(Widget *widget, const char *name)
{
    // Returns the same pointer, so creation and naming fit in one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Every dial starts at 60 by 60 pixels. buildLayout later resizes the input, clip, dry filter,
// harmonic and gate dials.
RotaryDial *makeDial(QWidget *parent, const char *name, const QString &caption, int angle)
{
    auto *dial = named(new RotaryDial(parent), name);
    dial->setCaption(caption);
    dial->setAngle(angle);
    dial->setFixedSize(60, 60);
    return dial;
}

// Items are added in order, so an item's index is its position in items.
QComboBox *makeList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *list = named(new QComboBox(parent), name);
    list->addItems(items);
    return list;
}

// A plain horizontal rule. The window later colours it through a style sheet.
QFrame *makeLine(QWidget *parent, const char *name)
{
    auto *line = named(new QFrame(parent), name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// The same margin applies on all four sides. A layout that needs uneven margins sets them after
// this call.
void tighten(QLayout *layout, int margin = 0, int spacing = 4)
{
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
}

} // namespace

// buildLayout uses the pointers buildControls stores, so the two cannot swap.
void FxWindowForm::setupForm(QWidget *window)
{
    buildControls(window);
    buildLayout(window);
    giveHints();
}

void FxWindowForm::buildControls(QWidget *window)
{
    dialDry = makeDial(window, "dialDry", T::kDry, -135);
    dialMinus1Oct = makeDial(window, "dialMinus1Oct", T::kMinus1Oct, -135);
    dialSubMix = makeDial(window, "dialSubMix", T::kSubMix, -135);
    dialMinus2Oct = makeDial(window, "dialMinus2Oct", T::kMinus2Oct, -135);
    dialLowPass = makeDial(window, "dialLowPass", T::kLowPass, -138);
    dialHighPass = makeDial(window, "dialHighPass", T::kHighPass, -128);
    dialRange = makeDial(window, "dialRange", T::kRange, -126);
    dialDryHPF = makeDial(window, "dialDryHPF", T::kDryHPF, -126);
    dialInputLevel = makeDial(window, "dialInputLevel", T::kInputLevel, -135);
    dialClipWave = makeDial(window, "dialClipWave", T::kWaveClip, -135);

    // Untitled frame that holds the harmonic dial together with its pitch label and list.
    Rectangle1 = named(new QGroupBox(QString(), window), "Rectangle1");
    dial1stHarmonic = makeDial(Rectangle1, "dial1stHarmonic", T::kFirstHarmonic, -135);
    // Starts disabled. The window's OnClickEnableAllParameters turns this dial and its frame on.
    dial1stHarmonic->setEnabled(false);
    lblHarmonicPitch = named(new QLabel(T::kHarmonicPitch, Rectangle1), "lblHarmonicPitch");
    QStringList pitches;
    // Builds 25 items from -12 to +12. Positive values get a plus sign, zero shows as "0", and
    // negatives keep their own minus sign. The item index is semitones + 12, so index 12 is "0"
    // and index 24 is "+12".
    for (int semitones = -12; semitones <= 12; ++semitones)
        pitches << (semitones > 0 ? QStringLiteral("+%1").arg(semitones)
                                  : QString::number(semitones));
    cmbVariableWavePitch = makeList(Rectangle1, "cmbVariableWavePitch", pitches);
    // Only twelve rows are shown at once. The window's first showEvent styles the list so that
    // this count is kept.
    cmbVariableWavePitch->setMaxVisibleItems(FxWindowForm::kPitchRowsVisible);
    // Index -1 leaves no pitch chosen until a value is shown. The window's pitch handler ignores
    // negative indices.
    cmbVariableWavePitch->setCurrentIndex(-1);

    Rectangle3 = named(new QGroupBox(T::kNoiseGateFrame, window), "Rectangle3");
    dialNoiseGateThreshold = makeDial(Rectangle3, "dialNoiseGateThreshold", T::kThreshold, -135);
    // No text of its own; the gate frame's title serves as its caption.
    swtNoiseGateStatus = named(new ToggleSwitch(QString(), Rectangle3), "swtNoiseGateStatus");

    swtWave = named(new ToggleSwitch(T::kWave, window), "swtWave");
    // Wave and Split start disabled; nothing in this file enables them.
    swtWave->setEnabled(false);
    swtSplit = named(new ToggleSwitch(T::kSplit, window), "swtSplit");
    swtSplit->setEnabled(false);
    swtBypass = named(new ToggleSwitch(T::kBypass, window), "swtBypass");
    swtLimitRange = named(new ToggleSwitch(T::kLimitRange, window), "swtLimitRange");

    Rectangle2 = named(new QGroupBox(T::kTrackingFrame, window), "Rectangle2");
    cmbGuitarTuning = makeList(Rectangle2, "cmbGuitarTuning", T::kGuitarTunings);
    lblSemitones = named(new QLabel(T::kSemitones, Rectangle2), "lblSemitones");
    cmbSemitonesVariation = makeList(Rectangle2, "cmbSemitonesVariation", T::kSemitoneItems);
    chkDominantNoteCut
        = named(new QCheckBox(T::kDominantNotesCut, Rectangle2), "chkDominantNoteCut");
    chkHighNoteCut = named(new QCheckBox(T::kHighNotesCut, Rectangle2), "chkHighNoteCut");

    Line1 = makeLine(window, "Line1");
    Line2 = makeLine(window, "Line2");

    lblAssignControls = named(new QGroupBox(T::kAssignFrame, window), "lblAssignControls");
    // The parameters' items carry their records' names.
    auto assignItems = [](int slot) {
        // "Not Assigned" is item 0, so a candidate's item index is its position in the candidates
        // list plus one.
        QStringList items { T::kNotAssigned };
        for (int statusWord : ControlAssignments::candidates(slot))
            items << ParameterTable::nameOf(statusWord);
        return items;
    };
    const QStringList continuous = assignItems(ControlAssignments::ControlI);
    const QStringList switches = assignItems(ControlAssignments::ControlIII);
    cmbAssignCtrlUNO = makeList(lblAssignControls, "cmbAssignCtrlUNO", continuous);
    cmbAssignCtrlDUE = makeList(lblAssignControls, "cmbAssignCtrlDUE", continuous);
    cmbAssignCtrlTRE = makeList(lblAssignControls, "cmbAssignCtrlTRE", switches);
    cmbAssignCtrlQUATTRO = makeList(lblAssignControls, "cmbAssignCtrlQUATTRO", switches);
    // The remote list takes its fixed items from the texts rather than from the candidates.
    cmbAssignRemote = makeList(lblAssignControls, "cmbAssignRemote", T::kRemoteItems);
    lblAssignCtrlUNO = named(new QLabel(T::kControlI, lblAssignControls), "lblAssignCtrlUNO");
    lblAssignCtrlDUE = named(new QLabel(T::kControlII, lblAssignControls), "lblAssignCtrlDUE");
    lblAssignCtrlTRE = named(new QLabel(T::kControlIII, lblAssignControls), "lblAssignCtrlTRE");
    lblAssignCtrlQUATTRO
        = named(new QLabel(T::kControlIV, lblAssignControls), "lblAssignCtrlQUATTRO");
    lblAssignRemote = named(new QLabel(T::kRemoteFootswitch, lblAssignControls), "lblAssignRemote");

    lblFtswShortPress
        = named(new QLabel(T::kFootswitchShortPress, lblAssignControls), "lblFtswShortPress");
    lblFtswLongPress
        = named(new QLabel(T::kFootswitchLongPress, lblAssignControls), "lblFtswLongPress");
    // The four buttons share one frame, so each pair gets its group before any is checked.
    FtswShortPress = named(new QButtonGroup(window), "FtswShortPress");
    FtswLongPress = named(new QButtonGroup(window), "FtswLongPress");
    // Each button goes into its group before setChecked. Checking it therefore unchecks only its
    // partner in the same group, even though all four share one frame.
    auto radio = [this](QButtonGroup *group, const char *name, const QString &text, bool on) {
        auto *button = named(new QRadioButton(text, lblAssignControls), name);
        group->addButton(button);
        button->setChecked(on);
        return button;
    };
    // Defaults: a short press bypasses and a long press changes preset.
    chkBypassShortPress = radio(FtswShortPress, "chkBypassShortPress", T::kBypass, true);
    chkChangePresetShortPress
        = radio(FtswShortPress, "chkChangePresetShortPress", T::kChangePreset, false);
    chkBypassLongPress = radio(FtswLongPress, "chkBypassLongPress", T::kBypass, false);
    chkChangePresetLongPress
        = radio(FtswLongPress, "chkChangePresetLongPress", T::kChangePreset, true);
}

void FxWindowForm::buildLayout(QWidget *window)
{
    // The window's top-level column, with 6 pixel margins and 2 pixel spacing between rows.
    auto *rows = new QVBoxLayout(window);
    tighten(rows, 6, 2);

    // The mix and the filters.
    auto *mixRow = new QHBoxLayout;
    tighten(mixRow, 0, 1);
    // Left-to-right order of the first row's dials.
    for (RotaryDial *dial :
        { dialDry, dialMinus1Oct, dialSubMix, dialMinus2Oct, dialLowPass, dialHighPass, dialRange })
        mixRow->addWidget(dial);
    rows->addLayout(mixRow);
    rows->addWidget(Line1);

    // Input, clip and the dry filter, the harmonic voice, and the effect switches.
    auto *voiceRow = new QHBoxLayout;
    tighten(voiceRow, 0, 2);
    auto *plainDials = new QHBoxLayout;
    tighten(plainDials, 0, 1);
    // This row is the fullest: its dials are narrower and taller, so that a caption that does
    // not fit wraps onto a second line under a knob of the usual size.
    for (RotaryDial *dial : { dialInputLevel, dialClipWave, dialDryHPF })
        dial->setFixedSize(50, 74);
    // Same 74 pixel height as the three plain dials beside it, so their bottoms line up.
    dial1stHarmonic->setFixedSize(58, 74);
    for (RotaryDial *dial : { dialInputLevel, dialClipWave, dialDryHPF })
        plainDials->addWidget(dial, 0, Qt::AlignBottom);
    voiceRow->addLayout(plainDials);

    // Installs the layout on the harmonic frame itself, so the frame sizes around its contents.
    auto *harmonic = new QHBoxLayout(Rectangle1);
    tighten(harmonic, 0, 4);
    harmonic->addWidget(dial1stHarmonic);
    auto *pitch = new QVBoxLayout;
    tighten(pitch, 0, 2);
    // The stretches above and below centre the label and list vertically beside the dial.
    pitch->addStretch();
    // Wraps onto two lines where the frame is narrow.
    lblHarmonicPitch->setWordWrap(true);
    lblHarmonicPitch->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    pitch->addWidget(lblHarmonicPitch);
    pitch->addWidget(cmbVariableWavePitch);
    pitch->addStretch();
    harmonic->addLayout(pitch);
    // A fixed policy keeps the pitch list at its size hint instead of widening with the frame.
    cmbVariableWavePitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    voiceRow->addWidget(Rectangle1);

    auto *switches = new QVBoxLayout;
    tighten(switches, 0, 2);
    // Overrides tighten's zero margins: only a 4 pixel gap on the left.
    switches->setContentsMargins(4, 0, 0, 0);
    // The leading stretch pushes the four switches to the bottom of the row.
    switches->addStretch();
    for (ToggleSwitch *toggle : { swtWave, swtSplit, swtBypass, swtLimitRange })
        switches->addWidget(toggle);
    voiceRow->addLayout(switches);
    rows->addLayout(voiceRow);

    // Tracking beside the noise gate.
    auto *trackingRow = new QHBoxLayout;
    tighten(trackingRow, 0, 4);
    // Two-by-two grid: the tuning list and the semitone pair on row 0, the two note-cut boxes on
    // row 1.
    auto *tracking = new QGridLayout(Rectangle2);
    tighten(tracking, 0, 3);
    tracking->setHorizontalSpacing(6);
    tracking->addWidget(cmbGuitarTuning, 0, 0);
    auto *semitones = new QHBoxLayout;
    tighten(semitones, 0, 4);
    semitones->addWidget(lblSemitones);
    // Stretch factor 1 gives the semitone list the width its label leaves.
    semitones->addWidget(cmbSemitonesVariation, 1);
    tracking->addLayout(semitones, 0, 1);
    tracking->addWidget(chkDominantNoteCut, 1, 0);
    tracking->addWidget(chkHighNoteCut, 1, 1);
    // The tracking frame takes the spare width, while the gate frame keeps its natural width.
    trackingRow->addWidget(Rectangle2, 1);

    auto *gate = new QHBoxLayout(Rectangle3);
    tighten(gate, 0, 4);
    // A little smaller than the other dials, so that the gate is no taller than the tracking
    // functions beside it.
    dialNoiseGateThreshold->setFixedSize(56, 54);
    gate->addWidget(dialNoiseGateThreshold);
    gate->addWidget(swtNoiseGateStatus, 0, Qt::AlignVCenter);
    trackingRow->addWidget(Rectangle3);
    rows->addLayout(trackingRow);
    rows->addWidget(Line2);

    // The pedal's control inputs and its footswitch. Each control's label sits over its list,
    // so that the lists are wide enough to show the longest parameter name whole.
    auto *assign = new QGridLayout(lblAssignControls);
    tighten(assign, 0, 1);
    assign->setHorizontalSpacing(10);
    const std::array<std::pair<QLabel *, QComboBox *>, 4> controls { {
        { lblAssignCtrlUNO, cmbAssignCtrlUNO },
        { lblAssignCtrlDUE, cmbAssignCtrlDUE },
        { lblAssignCtrlTRE, cmbAssignCtrlTRE },
        { lblAssignCtrlQUATTRO, cmbAssignCtrlQUATTRO },
    } };
    // Two controls per label row, each label above its list. For i = 0 the result is rows 0 and 1
    // in column 0, i = 1 uses rows 0 and 1 in column 1, i = 2 uses rows 2 and 3 in column 0, and i
    // = 3 uses rows 2 and 3 in column 1. Rows 4 to 6 are left for the remote and the footswitch.
    for (int i = 0; i < int(controls.size()); ++i) {
        const int row = 2 * (i / 2);
        const int column = i % 2;
        assign->addWidget(controls[i].first, row, column);
        assign->addWidget(controls[i].second, row + 1, column);
    }
    // The remote's label is longer than the others and its list short: a row of its own.
    auto *remote = new QHBoxLayout;
    tighten(remote, 0, 6);
    remote->addWidget(lblAssignRemote);
    remote->addWidget(cmbAssignRemote);
    remote->addStretch();
    // Row 4, spanning both columns.
    assign->addLayout(remote, 4, 0, 1, 2);
    // The label sits in column 0 and the two radio buttons share column 1, with a trailing stretch
    // keeping them left.
    auto addFootswitchRow = [assign](int row, QLabel *label, QRadioButton *a, QRadioButton *b) {
        auto *buttons = new QHBoxLayout;
        tighten(buttons, 0, 12);
        buttons->addWidget(a);
        buttons->addWidget(b);
        buttons->addStretch();
        assign->addWidget(label, row, 0);
        assign->addLayout(buttons, row, 1);
    };
    addFootswitchRow(5, lblFtswShortPress, chkBypassShortPress, chkChangePresetShortPress);
    addFootswitchRow(6, lblFtswLongPress, chkBypassLongPress, chkChangePresetLongPress);
    // Equal stretch gives both columns the same width.
    assign->setColumnStretch(0, 1);
    assign->setColumnStretch(1, 1);
    rows->addWidget(lblAssignControls);
    // The final stretch keeps all rows at the top when the window is taller than they need.
    rows->addStretch();
}

// Only these eleven controls get tooltips; every other control in this file has none.
void FxWindowForm::giveHints()
{
    dial1stHarmonic->setToolTip(T::kHint1stHarmonic);
    cmbVariableWavePitch->setToolTip(T::kHintHarmonicPitch);
    chkDominantNoteCut->setToolTip(T::kHintDominantNoteCut);
    chkHighNoteCut->setToolTip(T::kHintHighNoteCut);
    dialInputLevel->setToolTip(T::kHintInputLevel);
    cmbGuitarTuning->setToolTip(T::kHintGuitarTuning);
    cmbSemitonesVariation->setToolTip(T::kHintSemitones);
    dialDryHPF->setToolTip(T::kHintDryHPF);
    swtLimitRange->setToolTip(T::kHintLimitRange);
    swtNoiseGateStatus->setToolTip(T::kHintNoiseGateStatus);
    dialNoiseGateThreshold->setToolTip(T::kHintNoiseGateThreshold);
}
