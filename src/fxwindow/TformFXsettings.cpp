#include "fxwindow/TformFXsettings.h"

#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "fx/FxMessages.h"
#include "fx/ParameterControls.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/FxWindowTexts.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "log/ConsoleLog.h"
#include "looks/RotaryDial.h"
#include "looks/ToggleSwitch.h"
#include "platform/Dialogs.h"
#include "platform/HexText.h"
#include "platform/Wait.h"
#include "session/StatusBlock.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <chrono>

namespace T = FxWindowTexts;
using PT = ParameterTable;
using Kind = ParameterControls::Kind;

namespace {

// Names a new control as the rest of the editor knows it.
template <typename Widget> Widget *named(Widget *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

RotaryDial *makeDial(QWidget *parent, const char *name, const QString &caption, int angle)
{
    auto *dial = named(new RotaryDial(parent), name);
    dial->setCaption(caption);
    dial->setAngle(angle);
    dial->setFixedSize(60, 60);
    return dial;
}

QComboBox *makeList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *list = named(new QComboBox(parent), name);
    list->addItems(items);
    return list;
}

QFrame *makeLine(QWidget *parent, const char *name)
{
    auto *line = named(new QFrame(parent), name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

void tighten(QLayout *layout, int margin = 0, int spacing = 4)
{
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
}

} // namespace

TformFXsettings::TformFXsettings(EditorContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint),
      m_context(context),
      m_editor(context.parameters, context.writer, context.exchange, context.log)
{
    setObjectName(QStringLiteral("TformFXsettings"));
    setWindowTitle(T::kInitialCaption);
    setFixedSize(kClientWidth, kClientHeight);

    // The records exist already (they are program-wide); the lists come first, then the hints,
    // then the lists' starting items, and only then the handlers, so that nothing is sent
    // while the window is built.
    buildControls();
    buildLayout();
    giveHints();
    cmbGuitarTuning->setCurrentIndex(0);
    cmbSemitonesVariation->setCurrentIndex(T::kSemitoneZeroItem);
    connectHandlers();
}

void TformFXsettings::buildControls()
{
    dialDry = makeDial(this, "dialDry", T::kDry, -135);
    dialMinus1Oct = makeDial(this, "dialMinus1Oct", T::kMinus1Oct, -135);
    dialSubMix = makeDial(this, "dialSubMix", T::kSubMix, -135);
    dialMinus2Oct = makeDial(this, "dialMinus2Oct", T::kMinus2Oct, -135);
    dialLowPass = makeDial(this, "dialLowPass", T::kLowPass, -138);
    dialHighPass = makeDial(this, "dialHighPass", T::kHighPass, -128);
    dialRange = makeDial(this, "dialRange", T::kRange, -126);
    dialDryHPF = makeDial(this, "dialDryHPF", T::kDryHPF, -126);
    dialInputLevel = makeDial(this, "dialInputLevel", T::kInputLevel, -135);
    dialClipWave = makeDial(this, "dialClipWave", T::kWaveClip, -135);

    Rectangle1 = named(new QGroupBox(QString(), this), "Rectangle1");
    dial1stHarmonic = makeDial(Rectangle1, "dial1stHarmonic", T::kFirstHarmonic, -135);
    dial1stHarmonic->setEnabled(false);
    lblHarmonicPitch = named(new QLabel(T::kHarmonicPitch, Rectangle1), "lblHarmonicPitch");
    QStringList pitches;
    for (int semitones = -12; semitones <= 12; ++semitones)
        pitches << (semitones > 0 ? QStringLiteral("+%1").arg(semitones)
                                  : QString::number(semitones));
    cmbVariableWavePitch = makeList(Rectangle1, "cmbVariableWavePitch", pitches);
    cmbVariableWavePitch->setMaxVisibleItems(kPitchRowsVisible);
    cmbVariableWavePitch->setCurrentIndex(-1);

    Rectangle3 = named(new QGroupBox(T::kNoiseGateFrame, this), "Rectangle3");
    dialNoiseGateThreshold = makeDial(Rectangle3, "dialNoiseGateThreshold", T::kThreshold, -135);
    swtNoiseGateStatus = named(new ToggleSwitch(QString(), Rectangle3), "swtNoiseGateStatus");

    swtWave = named(new ToggleSwitch(T::kWave, this), "swtWave");
    swtWave->setEnabled(false);
    swtSplit = named(new ToggleSwitch(T::kSplit, this), "swtSplit");
    swtSplit->setEnabled(false);
    swtBypass = named(new ToggleSwitch(T::kBypass, this), "swtBypass");
    swtLimitRange = named(new ToggleSwitch(T::kLimitRange, this), "swtLimitRange");

    Rectangle2 = named(new QGroupBox(T::kTrackingFrame, this), "Rectangle2");
    cmbGuitarTuning = makeList(Rectangle2, "cmbGuitarTuning", T::kGuitarTunings);
    lblSemitones = named(new QLabel(T::kSemitones, Rectangle2), "lblSemitones");
    cmbSemitonesVariation = makeList(Rectangle2, "cmbSemitonesVariation", T::kSemitoneItems);
    chkDominantNoteCut
        = named(new QCheckBox(T::kDominantNotesCut, Rectangle2), "chkDominantNoteCut");
    chkDominantNoteCut->installEventFilter(this);
    chkHighNoteCut = named(new QCheckBox(T::kHighNotesCut, Rectangle2), "chkHighNoteCut");

    Line1 = makeLine(this, "Line1");
    Line2 = makeLine(this, "Line2");

    lblAssignControls = named(new QGroupBox(T::kAssignFrame, this), "lblAssignControls");
    // The parameters' items carry their records' names.
    auto assignItems = [](int slot) {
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
    FtswShortPress = named(new QButtonGroup(this), "FtswShortPress");
    FtswLongPress = named(new QButtonGroup(this), "FtswLongPress");
    auto radio = [this](QButtonGroup *group, const char *name, const QString &text, bool on) {
        auto *button = named(new QRadioButton(text, lblAssignControls), name);
        group->addButton(button);
        button->setChecked(on);
        return button;
    };
    chkBypassShortPress = radio(FtswShortPress, "chkBypassShortPress", T::kBypass, true);
    chkChangePresetShortPress
        = radio(FtswShortPress, "chkChangePresetShortPress", T::kChangePreset, false);
    chkBypassLongPress = radio(FtswLongPress, "chkBypassLongPress", T::kBypass, false);
    chkChangePresetLongPress
        = radio(FtswLongPress, "chkChangePresetLongPress", T::kChangePreset, true);

    m_controls = { dialDry, dialSubMix, dialMinus1Oct, dialMinus2Oct, swtWave, dialLowPass,
        dialHighPass, dial1stHarmonic, swtSplit, dialRange, dialInputLevel, cmbVariableWavePitch,
        dialClipWave, chkDominantNoteCut, chkHighNoteCut, dialDryHPF, swtLimitRange,
        swtNoiseGateStatus, dialNoiseGateThreshold };
}

void TformFXsettings::buildLayout()
{
    auto *window = new QVBoxLayout(this);
    tighten(window, 6, 2);

    // The mix and the filters.
    auto *mixRow = new QHBoxLayout;
    tighten(mixRow, 0, 1);
    for (RotaryDial *dial :
        { dialDry, dialMinus1Oct, dialSubMix, dialMinus2Oct, dialLowPass, dialHighPass, dialRange })
        mixRow->addWidget(dial);
    window->addLayout(mixRow);
    window->addWidget(Line1);

    // Input, clip and the dry filter, the harmonic voice, and the effect switches.
    auto *voiceRow = new QHBoxLayout;
    tighten(voiceRow, 0, 2);
    auto *plainDials = new QHBoxLayout;
    tighten(plainDials, 0, 1);
    // This row is the fullest: its dials are narrower and taller, so that a caption that does
    // not fit wraps onto a second line under a knob of the usual size.
    for (RotaryDial *dial : { dialInputLevel, dialClipWave, dialDryHPF })
        dial->setFixedSize(50, 74);
    dial1stHarmonic->setFixedSize(58, 74);
    for (RotaryDial *dial : { dialInputLevel, dialClipWave, dialDryHPF })
        plainDials->addWidget(dial, 0, Qt::AlignBottom);
    voiceRow->addLayout(plainDials);

    auto *harmonic = new QHBoxLayout(Rectangle1);
    tighten(harmonic, 0, 4);
    harmonic->addWidget(dial1stHarmonic);
    auto *pitch = new QVBoxLayout;
    tighten(pitch, 0, 2);
    pitch->addStretch();
    // Wraps onto two lines where the frame is narrow.
    lblHarmonicPitch->setWordWrap(true);
    lblHarmonicPitch->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    pitch->addWidget(lblHarmonicPitch);
    pitch->addWidget(cmbVariableWavePitch);
    pitch->addStretch();
    harmonic->addLayout(pitch);
    cmbVariableWavePitch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    voiceRow->addWidget(Rectangle1);

    auto *switches = new QVBoxLayout;
    tighten(switches, 0, 2);
    switches->setContentsMargins(4, 0, 0, 0);
    switches->addStretch();
    for (ToggleSwitch *toggle : { swtWave, swtSplit, swtBypass, swtLimitRange })
        switches->addWidget(toggle);
    voiceRow->addLayout(switches);
    window->addLayout(voiceRow);

    // Tracking beside the noise gate.
    auto *trackingRow = new QHBoxLayout;
    tighten(trackingRow, 0, 4);
    auto *tracking = new QGridLayout(Rectangle2);
    tighten(tracking, 0, 3);
    tracking->setHorizontalSpacing(6);
    tracking->addWidget(cmbGuitarTuning, 0, 0);
    auto *semitones = new QHBoxLayout;
    tighten(semitones, 0, 4);
    semitones->addWidget(lblSemitones);
    semitones->addWidget(cmbSemitonesVariation, 1);
    tracking->addLayout(semitones, 0, 1);
    tracking->addWidget(chkDominantNoteCut, 1, 0);
    tracking->addWidget(chkHighNoteCut, 1, 1);
    trackingRow->addWidget(Rectangle2, 1);

    auto *gate = new QHBoxLayout(Rectangle3);
    tighten(gate, 0, 4);
    // A little smaller than the other dials, so that the gate is no taller than the tracking
    // functions beside it.
    dialNoiseGateThreshold->setFixedSize(56, 54);
    gate->addWidget(dialNoiseGateThreshold);
    gate->addWidget(swtNoiseGateStatus, 0, Qt::AlignVCenter);
    trackingRow->addWidget(Rectangle3);
    window->addLayout(trackingRow);
    window->addWidget(Line2);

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
    assign->addLayout(remote, 4, 0, 1, 2);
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
    assign->setColumnStretch(0, 1);
    assign->setColumnStretch(1, 1);
    window->addWidget(lblAssignControls);
    window->addStretch();
}

void TformFXsettings::giveHints()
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

void TformFXsettings::connectHandlers()
{
    for (int k = 0; k < PT::kCount; ++k) {
        QWidget *control = m_controls.at(std::size_t(k));
        switch (ParameterControls::kindOf(k)) {
        case Kind::Dial:
            connect(static_cast<RotaryDial *>(control), &RotaryDial::angleChanged, this,
                [this, k](int angle) { dialChange(k, angle); });
            break;
        case Kind::Switch:
            connect(static_cast<ToggleSwitch *>(control), &ToggleSwitch::toggled, this,
                [this, k](bool on) { switchChange(k, on); });
            break;
        case Kind::NoteCut:
            connect(static_cast<QCheckBox *>(control), &QCheckBox::toggled, this,
                [this, k] { noteCutChange(k); });
            break;
        case Kind::PitchList:
            connect(cmbVariableWavePitch, &QComboBox::currentIndexChanged, this,
                &TformFXsettings::cmbVariableWavePitchChange);
            break;
        }
    }
    connect(swtBypass, &ToggleSwitch::toggled, this, &TformFXsettings::swtBypassSwitch);
    connect(cmbGuitarTuning, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::cmbGuitarTuningChange);
    connect(cmbSemitonesVariation, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::cmbSemitonesVariationChange);

    connect(cmbAssignCtrlUNO, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::ControlUNOassignOnChange);
    connect(cmbAssignCtrlDUE, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::ControlDUEassignOnChange);
    connect(cmbAssignCtrlTRE, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::ControlTREassignOnChange);
    connect(cmbAssignCtrlQUATTRO, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::ControlQUATTROAssignOnChange);
    connect(cmbAssignRemote, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::RemoteAssignOnChange);
}

bool TformFXsettings::loadingFromDevice() const
{
    return m_context.state.LoadingFromDevice;
}

// ---------------------------------------------------------------------------------------------
// Live editing

void TformFXsettings::dialChange(int statusWord, int angle)
{
    if (loadingFromDevice() || m_showOnly)
        return;
    // Set from a word, a dial sends back that word, not the word of the nearest angle it
    // shows: setting the window from the pedal never changes what the pedal holds.
    if (m_settingFromValue) {
        if (m_echoWord)
            m_editor.sendWord(statusWord, *m_echoWord);
        return;
    }
    auto *dial = static_cast<RotaryDial *>(m_controls.at(std::size_t(statusWord)));
    const int shown = m_editor.turnDial(statusWord, angle);
    // The snapped angle was already sent; showing it must not send again.
    const QSignalBlocker quiet(dial);
    dial->setAngle(shown);
}

void TformFXsettings::switchChange(int statusWord, bool on)
{
    if (m_showOnly)
        return;
    // Set from the pedal's word, a switch sends back that word: one it does not know turns it
    // off, or leaves it, without being changed.
    if (m_settingFromValue)
        m_editor.sendWord(statusWord, m_context.parameters.value(statusWord));
    else
        m_editor.setSwitch(statusWord, on);
}

void TformFXsettings::noteCutChange(int statusWord)
{
    if (loadingFromDevice() || m_showOnly)
        return;
    // What the pedal (or a preset) holds is echoed as it is; the tuning rule is for the
    // player's own clicks.
    if (m_settingFromValue) {
        m_editor.sendWord(statusWord, m_context.parameters.value(statusWord));
        return;
    }
    auto *box = static_cast<QCheckBox *>(m_controls.at(std::size_t(statusWord)));
    if (ParameterControls::needsTuning(statusWord) && cmbGuitarTuning->currentIndex() == 0) {
        m_context.dialogs.message(T::kNoteCutNeedsTuning);
        const QSignalBlocker once(box);
        box->setChecked(false);
    }
    m_editor.setSwitch(statusWord, box->isChecked());
}

void TformFXsettings::cmbVariableWavePitchChange(int index)
{
    if (loadingFromDevice() || m_showOnly || index < 0)
        return;
    m_editor.choosePitch(index);
}

void TformFXsettings::swtBypassSwitch(bool on)
{
    if (loadingFromDevice() || m_showOnly)
        return;
    SendBypass(on);
}

void TformFXsettings::showBypass(bool on)
{
    m_showOnly = true;
    swtBypass->setChecked(on);
    m_showOnly = false;
}

void TformFXsettings::SendBypass(bool on)
{
    m_context.exchange.SendHexCommand(FxMessages::bypassMessage(on));
}

void TformFXsettings::cmbGuitarTuningChange(int index)
{
    if (index >= 0)
        m_context.state.CurrentTuning = quint8(index);
}

void TformFXsettings::cmbSemitonesVariationChange(int index)
{
    if (index >= 0)
        m_context.state.SemitoneVariation = qint8(cmbSemitonesVariation->itemText(index).toInt());
}

bool TformFXsettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == chkDominantNoteCut && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
        m_context.log.ConsolePrint(T::kLogRightClick);
    return QWidget::eventFilter(watched, event);
}

void TformFXsettings::EnableEffectControls(bool status)
{
    for (QWidget *control : findChildren<QWidget *>())
        control->setEnabled(status);
}

bool TformFXsettings::OnClickEnableAllParameters()
{
    m_enableAllParameters = !m_enableAllParameters;
    for (RotaryDial *dial : { dialDry, dialSubMix, dialMinus1Oct, dialMinus2Oct, dialRange })
        dial->setEnabled(m_enableAllParameters);
    for (RotaryDial *dial : { dialLowPass, dialHighPass, dial1stHarmonic })
        dial->setEnabled(true);
    // The harmonic dial sits in its frame, which must be on for it to work; the frame's list
    // keeps its own state.
    Rectangle1->setEnabled(true);
    return m_enableAllParameters;
}

// ---------------------------------------------------------------------------------------------
// Showing

void TformFXsettings::showEvent(QShowEvent *event)
{
    if (!m_pitchListStyled) {
        // Styles that open a list over its current item (Fusion, and style sheets built on
        // it) show every row and ignore the visible-row count; a plain drop-down keeps it. A
        // style sheet of its own costs the editor's start-up a few milliseconds, so the list
        // takes it when the window is first shown.
        cmbVariableWavePitch->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        // Its list was made under the application's style, which turned the scroll bar off;
        // the bar tells the player that more pitches lie beyond the twelve shown.
        cmbVariableWavePitch->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_pitchListStyled = true;
    }
    QWidget::showEvent(event);
    // Restoring a minimised window is no new opening of an effect.
    if (!event->spontaneous())
        FormShow();
}

void TformFXsettings::FormShow()
{
    const QString name
        = ResourceLoader::ResourceNameFromEffectName(m_context.state.SelectedEffectName);
    m_context.log.ConsolePrint(QString::fromLatin1(ResourceLoader::kLogResourceName) + name);
    const ResourceLoader::Outcome outcome = m_context.resources.LoadTextResource(name);
    // Without the image the records keep the addresses they had.
    if (outcome.result == ResourceLoader::LoadResult::NotFound)
        return;
    m_context.log.ConsolePrint(QString::fromLatin1(ResourceLoader::kLogFileContent)
        + m_context.resourceLines.line(0).left(ResourceLoader::kLoggedContentChars));
    QString problem;
    if (!m_context.parameters.ReadParameterAddresses(m_context.resourceLines, &problem))
        m_context.log.ConsolePrint(problem);
    m_outlineColor = QColor::fromRgba(kOutlineColor);
    applyOutlineColor();
}

void TformFXsettings::applyOutlineColor()
{
    const QString color = m_outlineColor.name(QColor::HexArgb);
    for (QFrame *line : { Line1, Line2 })
        line->setStyleSheet(QStringLiteral("QFrame { color: %1; }").arg(color));
    for (QGroupBox *frame : { Rectangle1, Rectangle2, Rectangle3 })
        frame->setStyleSheet(QStringLiteral("QGroupBox { border-color: %1; }").arg(color));
}

// ---------------------------------------------------------------------------------------------
// Status decoding

void TformFXsettings::getFootswitchMode(const StatusBlock &status)
{
    m_context.state.FootswitchMode = status.footswitchMode;
    m_context.log.ConsolePrint(T::kLogFootswitchMode + QString::number(status.footswitchMode));
    const std::optional<FxMessages::FootswitchChoice> choice
        = FxMessages::footswitchChoice(status.footswitchMode);
    if (!choice)
        return;
    // Each group is exclusive: turning one button on turns its partner off.
    (choice->shortPressChangesPreset ? chkChangePresetShortPress : chkBypassShortPress)
        ->setChecked(true);
    (choice->longPressBypasses ? chkBypassLongPress : chkChangePresetLongPress)->setChecked(true);
}

void TformFXsettings::getTuning(const StatusBlock &status)
{
    EditorState &state = m_context.state;
    state.CurrentTuning = status.tuning;
    state.SemitoneVariation = status.semitones;
    m_context.log.ConsolePrint(T::kLogCurrentTuning + QString::number(state.CurrentTuning));
    m_context.log.ConsolePrint(T::kLogSemitones + hexText(quint8(state.SemitoneVariation), 2));
    // Numbers without an item leave the lists as they are; the state keeps the bytes.
    if (state.CurrentTuning < cmbGuitarTuning->count())
        cmbGuitarTuning->setCurrentIndex(state.CurrentTuning);
    const int semitoneItem = state.SemitoneVariation + T::kSemitoneZeroItem;
    if (semitoneItem >= 0 && semitoneItem < cmbSemitonesVariation->count())
        cmbSemitonesVariation->setCurrentIndex(semitoneItem);
}

void TformFXsettings::getAssignments(const StatusBlock &status)
{
    const std::array<QList<int>, ControlAssignments::kSlots> items = ControlAssignments::reported(
        status.assigned, status.assignedAddresses, m_context.parameters);
    for (int slot = 0; slot < ControlAssignments::kSlots; ++slot) {
        for (int item : items.at(std::size_t(slot)))
            assignList(slot)->setCurrentIndex(item);
    }
}

void TformFXsettings::getBypassStatus(const StatusBlock &status)
{
    if (status.bypass <= 1)
        swtBypass->setChecked(status.bypass == 1);
}

void TformFXsettings::getParameterValues(const StatusBlock &status)
{
    status.sound.toRecords(m_context.parameters);
    for (const QString &line : FxMessages::parameterValueLogLines(m_context.parameters))
        m_context.log.ConsolePrint(line);
    SetControlsFromValues(false);
}

void TformFXsettings::SetControlsFromValues(bool send_now)
{
    ParameterWriter &writer = m_context.writer;
    writer.SendImmediately = send_now;
    // Every control set here echoes the record's own word (see dialChange).
    m_settingFromValue = true;
    showValues();
    m_settingFromValue = false;
    writer.SendImmediately = false;
}

void TformFXsettings::showValues()
{
    for (int statusWord : Sound::controlOrder())
        showValue(statusWord);
}

void TformFXsettings::showValue(int statusWord)
{
    const quint32 word = m_context.parameters.value(statusWord);
    QWidget *control = m_controls.at(std::size_t(statusWord));
    switch (ParameterControls::kindOf(statusWord)) {
    case Kind::Dial: {
        const ParameterControls::DialShown shown = ParameterControls::dialShown(statusWord, word);
        m_echoWord = shown.echo;
        static_cast<RotaryDial *>(control)->setAngle(shown.angle);
        m_echoWord.reset();
        return;
    }
    case Kind::PitchList:
        if (const std::optional<int> item = ParameterControls::pitchItem(word))
            cmbVariableWavePitch->setCurrentIndex(*item);
        return;
    case Kind::Switch:
    case Kind::NoteCut:
        if (const std::optional<bool> on = ParameterControls::switchState(statusWord, word))
            static_cast<QAbstractButton *>(control)->setChecked(*on);
        return;
    }
}

void TformFXsettings::LoadPresetValues(const Sound &preset)
{
    const Sound before = Sound::fromRecords(m_context.parameters);
    preset.toRecords(m_context.parameters);
    // The controls only show the preset; then exactly the words that differ from the records'
    // go out, each at once.
    m_showOnly = true;
    showValues();
    m_showOnly = false;
    m_editor.sendWrites(before.writesTo(preset));
}

// ---------------------------------------------------------------------------------------------
// Assignments and footswitch

QComboBox *TformFXsettings::assignList(int slot) const
{
    const std::array<QComboBox *, ControlAssignments::kSlots> lists { cmbAssignCtrlUNO,
        cmbAssignCtrlDUE, cmbAssignCtrlTRE, cmbAssignCtrlQUATTRO, cmbAssignRemote };
    return lists.at(std::size_t(slot));
}

void TformFXsettings::assignListChange(int slot)
{
    QComboBox *list = assignList(slot);
    m_assignments.select(slot, list->currentIndex());
    // The note-cut parameters work on the notes of a tuning; the pedal needs one stored.
    if (!loadingFromDevice() && m_context.state.CurrentTuning == 0
        && ControlAssignments::needsTuning(slot, list->currentIndex())) {
        m_context.dialogs.message(T::kAssignNeedsTuning);
        list->setCurrentIndex(0);
    }
}

QString TformFXsettings::BuildAssignMessage()
{
    const QString text = m_assignments.message(m_context.parameters);
    m_context.log.ConsolePrint(T::kLogAssignLength + QString::number(text.size() / 2));
    m_context.log.ConsolePrint(T::kLogAssignMessage + text);
    return text;
}

void TformFXsettings::btnAssignClick()
{
    if (m_context.exchange.isBusy()
        || !ControlAssignments::upload(
            BuildAssignMessage(), m_context.transport, m_context.dialogs, m_context.link))
        return;
    // A moment's pause against a double click uploading twice.
    if (m_assignButton)
        m_assignButton->setEnabled(false);
    Wait::pause(std::chrono::milliseconds(kAssignButtonPauseMs));
    // Events ran during the pause: an Unlink in that time keeps the button off.
    if (m_assignButton)
        m_assignButton->setEnabled(m_context.link.Linked);
}

QString TformFXsettings::BuildFootswitchMessage()
{
    const QString text = FxMessages::footswitchMessage(
        chkChangePresetShortPress->isChecked() && !chkBypassShortPress->isChecked(),
        chkBypassLongPress->isChecked() && !chkChangePresetLongPress->isChecked());
    m_context.log.ConsolePrint(T::kLogFootswitchMessage + text);
    return text;
}

void TformFXsettings::btnSetFootswitchModeClick()
{
    if (m_context.exchange.isBusy())
        return;
    const QString text = BuildFootswitchMessage();
    m_context.log.ConsolePrint(text);
    m_context.exchange.SendHexCommand(text);
}
