#include "fxwindow/TformFXsettings.h"

#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "log/ConsoleLog.h"
#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "fx/WordRules.h"
#include "fx/FxMessages.h"
#include "platform/HexText.h"
#include "fxwindow/FxWindowTexts.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "looks/RotaryDial.h"
#include "looks/ToggleSwitch.h"
#include "platform/Dialogs.h"
#include "platform/Wait.h"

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

namespace {

RotaryDial *makeDial(QWidget *parent, const char *name, const QString &caption, int angle)
{
    auto *dial = new RotaryDial(parent);
    dial->setObjectName(QString::fromLatin1(name));
    dial->setCaption(caption);
    dial->setAngle(angle);
    dial->setFixedSize(60, 60);
    return dial;
}

ToggleSwitch *makeSwitch(QWidget *parent, const char *name, const QString &text)
{
    auto *toggle = new ToggleSwitch(text, parent);
    toggle->setObjectName(QString::fromLatin1(name));
    return toggle;
}

QComboBox *makeList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    return list;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QGroupBox *makeFrame(QWidget *parent, const char *name, const QString &title)
{
    auto *frame = new QGroupBox(title, parent);
    frame->setObjectName(QString::fromLatin1(name));
    return frame;
}

QFrame *makeLine(QWidget *parent, const char *name)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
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
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), m_context(context)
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

    Rectangle1 = makeFrame(this, "Rectangle1", QString());
    dial1stHarmonic = makeDial(Rectangle1, "dial1stHarmonic", T::kFirstHarmonic, -135);
    dial1stHarmonic->setEnabled(false);
    lblHarmonicPitch = makeLabel(Rectangle1, "lblHarmonicPitch", T::kHarmonicPitch);
    QStringList pitches;
    for (int semitones = -12; semitones <= 12; ++semitones)
        pitches << (semitones > 0 ? QStringLiteral("+%1").arg(semitones)
                                  : QString::number(semitones));
    cmbVariableWavePitch = makeList(Rectangle1, "cmbVariableWavePitch", pitches);
    cmbVariableWavePitch->setMaxVisibleItems(kPitchRowsVisible);
    cmbVariableWavePitch->setCurrentIndex(-1);

    Rectangle3 = makeFrame(this, "Rectangle3", T::kNoiseGateFrame);
    dialNoiseGateThreshold = makeDial(Rectangle3, "dialNoiseGateThreshold", T::kThreshold, -135);
    swtNoiseGateStatus = makeSwitch(Rectangle3, "swtNoiseGateStatus", QString());

    swtWave = makeSwitch(this, "swtWave", T::kWave);
    swtWave->setEnabled(false);
    swtSplit = makeSwitch(this, "swtSplit", T::kSplit);
    swtSplit->setEnabled(false);
    swtBypass = makeSwitch(this, "swtBypass", T::kBypass);
    swtLimitRange = makeSwitch(this, "swtLimitRange", T::kLimitRange);

    Rectangle2 = makeFrame(this, "Rectangle2", T::kTrackingFrame);
    cmbGuitarTuning = makeList(Rectangle2, "cmbGuitarTuning", T::kGuitarTunings);
    lblSemitones = makeLabel(Rectangle2, "lblSemitones", T::kSemitones);
    cmbSemitonesVariation = makeList(Rectangle2, "cmbSemitonesVariation", T::kSemitoneItems);
    chkDominantNoteCut = new QCheckBox(T::kDominantNotesCut, Rectangle2);
    chkDominantNoteCut->setObjectName(QStringLiteral("chkDominantNoteCut"));
    chkDominantNoteCut->installEventFilter(this);
    chkHighNoteCut = new QCheckBox(T::kHighNotesCut, Rectangle2);
    chkHighNoteCut->setObjectName(QStringLiteral("chkHighNoteCut"));

    Line1 = makeLine(this, "Line1");
    Line2 = makeLine(this, "Line2");

    lblAssignControls = makeFrame(this, "lblAssignControls", T::kAssignFrame);
    const QStringList continuous = QStringList { T::kNotAssigned } + T::kContinuousAssignables;
    const QStringList switches = QStringList { T::kNotAssigned } + T::kSwitchAssignables;
    cmbAssignCtrlUNO = makeList(lblAssignControls, "cmbAssignCtrlUNO", continuous);
    cmbAssignCtrlDUE = makeList(lblAssignControls, "cmbAssignCtrlDUE", continuous);
    cmbAssignCtrlTRE = makeList(lblAssignControls, "cmbAssignCtrlTRE", switches);
    cmbAssignCtrlQUATTRO = makeList(lblAssignControls, "cmbAssignCtrlQUATTRO", switches);
    cmbAssignRemote = makeList(lblAssignControls, "cmbAssignRemote", T::kRemoteItems);
    lblAssignCtrlUNO = makeLabel(lblAssignControls, "lblAssignCtrlUNO", T::kControlI);
    lblAssignCtrlDUE = makeLabel(lblAssignControls, "lblAssignCtrlDUE", T::kControlII);
    lblAssignCtrlTRE = makeLabel(lblAssignControls, "lblAssignCtrlTRE", T::kControlIII);
    lblAssignCtrlQUATTRO = makeLabel(lblAssignControls, "lblAssignCtrlQUATTRO", T::kControlIV);
    lblAssignRemote = makeLabel(lblAssignControls, "lblAssignRemote", T::kRemoteFootswitch);

    lblFtswShortPress = makeLabel(lblAssignControls, "lblFtswShortPress", T::kFootswitchShortPress);
    lblFtswLongPress = makeLabel(lblAssignControls, "lblFtswLongPress", T::kFootswitchLongPress);
    // The four buttons share one frame, so each pair gets its group before any is checked.
    FtswShortPress = new QButtonGroup(this);
    FtswShortPress->setObjectName(QStringLiteral("FtswShortPress"));
    FtswLongPress = new QButtonGroup(this);
    FtswLongPress->setObjectName(QStringLiteral("FtswLongPress"));
    auto radio = [this](QButtonGroup *group, const char *name, const QString &text, bool on) {
        auto *button = new QRadioButton(text, lblAssignControls);
        button->setObjectName(QString::fromLatin1(name));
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
    const std::pair<RotaryDial *, int> standardDials[]
        = { { dialDry, PT::Dry }, { dialMinus1Oct, PT::Minus1Oct }, { dialSubMix, PT::SubMix },
              { dialMinus2Oct, PT::Minus2Oct }, { dialLowPass, PT::LowPass },
              { dialHighPass, PT::HighPass }, { dialRange, PT::Range },
              { dial1stHarmonic, PT::FirstHarmonic } };
    for (auto [dial, word] : standardDials) {
        connect(dial, &RotaryDial::angleChanged, this,
            [this, dial, word](int angle) { standardDialChange(dial, word, angle); });
    }
    const std::pair<RotaryDial *, int> assignableDials[]
        = { { dialInputLevel, PT::InputLevel }, { dialClipWave, PT::WaveClip },
              { dialDryHPF, PT::DryHPF }, { dialNoiseGateThreshold, PT::NoiseGateThreshold } };
    for (auto [dial, word] : assignableDials) {
        connect(dial, &RotaryDial::angleChanged, this,
            [this, dial, word](int angle) { assignableDialChange(dial, word, angle); });
    }

    connect(swtWave, &ToggleSwitch::toggled, this,
        [this](bool on) { standardSwitchChange(PT::Wave, on ? 0x400000 : 0x600000); });
    connect(swtSplit, &ToggleSwitch::toggled, this,
        [this](bool on) { standardSwitchChange(PT::Split, on ? 1 : 0); });
    connect(swtLimitRange, &ToggleSwitch::toggled, this,
        [this](bool on) { assignableSwitchChange(PT::LimitRangeUP, on ? 1 : 0); });
    connect(swtNoiseGateStatus, &ToggleSwitch::toggled, this,
        [this](bool on) { assignableSwitchChange(PT::NoiseGateStatus, on ? 1 : 0); });
    connect(swtBypass, &ToggleSwitch::toggled, this, &TformFXsettings::swtBypassSwitch);

    connect(cmbVariableWavePitch, &QComboBox::currentIndexChanged, this,
        &TformFXsettings::cmbVariableWavePitchChange);
    connect(chkDominantNoteCut, &QCheckBox::toggled, this,
        [this] { noteCutChange(chkDominantNoteCut, PT::DominantNotesCut); });
    connect(chkHighNoteCut, &QCheckBox::toggled, this,
        [this] { noteCutChange(chkHighNoteCut, PT::HighNotesCut); });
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

void TformFXsettings::standardDialChange(RotaryDial *dial, int statusWord, int angle)
{
    if (loadingFromDevice() || m_showOnly)
        return;
    standard_parameter &record = *m_context.parameters.standard(statusWord);
    if (m_settingFromValue) {
        echoValue(record.address, record.parameter_name);
        return;
    }
    const ParameterWriter::DialResult result = m_context.writer.SendStandardDial(angle, record);
    // The snapped angle was already sent; showing it must not send again.
    const QSignalBlocker quiet(dial);
    dial->setAngle(result.angle);
    record.value = result.word;
}

void TformFXsettings::assignableDialChange(RotaryDial *dial, int statusWord, int angle)
{
    if (loadingFromDevice() || m_showOnly)
        return;
    assignable_parameter &record = *m_context.parameters.assignable(statusWord);
    if (m_settingFromValue) {
        echoValue(record.address, record.parameter_name);
        return;
    }
    const ParameterWriter::DialResult result = m_context.writer.SendAssignableDial(angle, record);
    const QSignalBlocker quiet(dial);
    dial->setAngle(result.angle);
    record.value = result.word;
}

void TformFXsettings::echoValue(quint16 address, const QString &name)
{
    // The dial only shows the nearest angle of the word it was set from; the word recomputed
    // from that angle can differ from it. The echo sends the word itself, so setting the
    // window from the pedal never changes what the pedal holds.
    if (m_echoWord)
        m_context.writer.SendDialWord(*m_echoWord, address, name);
}

void TformFXsettings::setDialFromValue(RotaryDial *dial, int statusWord, quint32 scale)
{
    const quint32 value = m_context.parameters.value(statusWord);
    m_echoWord = DialMapping::WordForReportedValue(value, scale);
    // A stepped dial's record can hold a dial word (see sendValue): shown where it was turned.
    const bool dialWord
        = scale != DialMapping::kDialWordScale && value > scale && value <= WordRules::kMaxDialWord;
    dial->setAngle(
        DialMapping::ValueToDialAngle(value, dialWord ? DialMapping::kDialWordScale : scale));
    m_echoWord.reset();
}

void TformFXsettings::standardSwitchChange(int statusWord, quint32 word)
{
    if (m_showOnly)
        return;
    standard_parameter &record = *m_context.parameters.standard(statusWord);
    if (!m_settingFromValue)
        record.value = word; // what the pedal now holds, for Save Parameters and presets
    m_context.writer.SendStandardSwitch(record.value, record);
}

void TformFXsettings::assignableSwitchChange(int statusWord, quint32 word)
{
    // Set from the pedal's word, a switch shows on or off but echoes the word itself: a word
    // other than 0 or 1 turns the switch off without being changed to 0.
    if (m_showOnly)
        return;
    assignable_parameter &record = *m_context.parameters.assignable(statusWord);
    if (!m_settingFromValue)
        record.value = word; // what the pedal now holds, for Save Parameters and presets
    m_context.writer.SendAssignableSwitch(record.value, record);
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

void TformFXsettings::cmbVariableWavePitchChange(int index)
{
    if (loadingFromDevice() || m_showOnly || index < 0)
        return;
    assignable_parameter &record = *m_context.parameters.assignable(PT::FirstHarmonicPitch);
    const QString text = FxMessages::harmonicPitchMessage(record.address, index);
    m_context.log.ConsolePrint(T::kLogHarmonicPitch + text);
    m_context.exchange.SendHexCommand(text);
    record.value = DialMapping::HarmonicPitchTable.at(std::size_t(index));
}

void TformFXsettings::noteCutChange(QCheckBox *box, int statusWord)
{
    if (loadingFromDevice() || m_showOnly)
        return;
    if (m_settingFromValue) {
        // What the pedal (or a preset) holds is echoed as it is; the tuning rule is for the
        // player's own clicks.
        const assignable_parameter &record = *m_context.parameters.assignable(statusWord);
        m_context.writer.WriteToDSP(QString::fromLatin1(ParameterWriter::kWriteCommandPrefix),
                                    record.address, record.value);
        return;
    }
    if (cmbGuitarTuning->currentIndex() == 0) {
        m_context.dialogs.message(T::kNoteCutNeedsTuning);
        const QSignalBlocker once(box);
        box->setChecked(false);
    }
    assignable_parameter &record = *m_context.parameters.assignable(statusWord);
    record.value = box->isChecked() ? 1 : 0;
    m_context.writer.WriteToDSP(
        QString::fromLatin1(ParameterWriter::kWriteCommandPrefix), record.address, record.value);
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

void TformFXsettings::getFootswitchMode(int index)
{
    const quint8 mode = FxMessages::byteAt(m_context.exchange.received_bytes_array, index);
    m_context.state.FootswitchMode = mode;
    m_context.log.ConsolePrint(T::kLogFootswitchMode + QString::number(mode));
    const std::optional<FxMessages::FootswitchChoice> choice = FxMessages::footswitchChoice(mode);
    if (!choice)
        return;
    // Each group is exclusive: turning one button on turns its partner off.
    (choice->shortPressChangesPreset ? chkChangePresetShortPress : chkBypassShortPress)
        ->setChecked(true);
    (choice->longPressBypasses ? chkBypassLongPress : chkChangePresetLongPress)->setChecked(true);
}

void TformFXsettings::getTuning(int index)
{
    const QByteArray &block = m_context.exchange.received_bytes_array;
    EditorState &state = m_context.state;
    state.CurrentTuning = FxMessages::byteAt(block, index);
    state.SemitoneVariation = qint8(FxMessages::byteAt(block, index + 1));
    m_context.log.ConsolePrint(T::kLogCurrentTuning + QString::number(state.CurrentTuning));
    m_context.log.ConsolePrint(
        T::kLogSemitones + hexText(quint8(state.SemitoneVariation), 2));
    // Numbers without an item leave the lists as they are; the state keeps the bytes.
    if (state.CurrentTuning < cmbGuitarTuning->count())
        cmbGuitarTuning->setCurrentIndex(state.CurrentTuning);
    const int semitoneItem = state.SemitoneVariation + T::kSemitoneZeroItem;
    if (semitoneItem >= 0 && semitoneItem < cmbSemitonesVariation->count())
        cmbSemitonesVariation->setCurrentIndex(semitoneItem);
}

void TformFXsettings::getAssignments(int index)
{
    const QByteArray &block = m_context.exchange.received_bytes_array;
    std::array<std::optional<quint16>, FxMessages::kAssignSlots> words;
    for (int slot = 0; slot < FxMessages::kAssignSlots; ++slot) {
        if (FxMessages::byteAt(block, index + slot) != 0)
            words[slot] = FxMessages::word16At(block, index + 5 + 2 * slot);
        else
            assignList(slot)->setCurrentIndex(0);
    }

    for (assignable_parameter &record : m_context.parameters.assignables())
        record.is_assigned = false;

    // Every match selects its item, so of records sharing an address the last one listed wins.
    auto match = [this, &words](int slot, const QStringList &candidates) {
        if (!words[slot])
            return;
        for (int i = 0; i < candidates.size(); ++i) {
            assignable_parameter *record = m_context.parameters.assignable(candidates.at(i));
            if (record && record->address == *words[slot]) {
                assignList(slot)->setCurrentIndex(i + 1);
                record->is_assigned = true;
            }
        }
    };
    match(FxMessages::ControlI, T::kContinuousAssignables);
    match(FxMessages::ControlII, T::kContinuousAssignables);
    match(FxMessages::ControlIII, T::kSwitchAssignables);
    match(FxMessages::ControlIV, T::kSwitchAssignables);
    if (const std::optional<quint16> remote = words[FxMessages::RemoteFootswitch]) {
        if (*remote == FxMessages::kRemoteBypass)
            cmbAssignRemote->setCurrentIndex(1);
        else if (*remote == FxMessages::kRemotePreset)
            cmbAssignRemote->setCurrentIndex(2);
    }
}

void TformFXsettings::getBypassStatus(int buffer_index)
{
    const quint8 bypass = FxMessages::byteAt(m_context.exchange.received_bytes_array, buffer_index);
    if (bypass <= 1)
        swtBypass->setChecked(bypass == 1);
}

void TformFXsettings::getParameterValues(int index)
{
    const QByteArray &block = m_context.exchange.received_bytes_array;
    for (int k = 0; k < PT::kCount; ++k)
        m_context.parameters.setValue(k, FxMessages::word32At(block, index + 4 * k));
    for (const QString &line : FxMessages::parameterValueLogLines(m_context.parameters))
        m_context.log.ConsolePrint(line);
    SetControlsFromValues(false);
}

void TformFXsettings::SetControlsFromValues(bool send_now)
{
    ParameterWriter &writer = m_context.writer;
    writer.SendImmediately = send_now;
    // Every control set here echoes the record's own word (see echoValue).
    m_settingFromValue = true;
    showValues();
    m_settingFromValue = false;
    writer.SendImmediately = false;
}

void TformFXsettings::showValues()
{
    constexpr quint32 kWord = DialMapping::kDialWordScale;
    ParameterTable &p = m_context.parameters;
    auto setSwitch = [](QAbstractButton *control, quint32 value, quint32 on, quint32 off) {
        if (value == on)
            control->setChecked(true);
        else if (value == off)
            control->setChecked(false);
    };

    setDialFromValue(dialDry, PT::Dry, kWord);
    setDialFromValue(dialSubMix, PT::SubMix, kWord);
    setDialFromValue(dialMinus1Oct, PT::Minus1Oct, kWord);
    setDialFromValue(dialMinus2Oct, PT::Minus2Oct, kWord);
    setSwitch(swtWave, p.value(PT::Wave), 0x400000, 0x600000);
    setDialFromValue(dialLowPass, PT::LowPass, DialMapping::kLowPassSteps);
    setDialFromValue(dialHighPass, PT::HighPass, DialMapping::kHighPassSteps);
    setDialFromValue(dial1stHarmonic, PT::FirstHarmonic, kWord);
    setSwitch(swtSplit, p.value(PT::Split), 1, 0);
    setDialFromValue(dialRange, PT::Range, DialMapping::kRangeSteps);
    setDialFromValue(dialInputLevel, PT::InputLevel, kWord);
    setDialFromValue(dialClipWave, PT::WaveClip, kWord);
    const int pitchItem = DialMapping::harmonicPitchIndex(p.value(PT::FirstHarmonicPitch));
    if (pitchItem >= 0)
        cmbVariableWavePitch->setCurrentIndex(pitchItem);
    chkDominantNoteCut->setChecked(p.value(PT::DominantNotesCut) == 1);
    chkHighNoteCut->setChecked(p.value(PT::HighNotesCut) == 1);
    setDialFromValue(dialDryHPF, PT::DryHPF, kWord);
    swtLimitRange->setChecked(p.value(PT::LimitRangeUP) == 1);
    swtNoiseGateStatus->setChecked(p.value(PT::NoiseGateStatus) == 1);
    setDialFromValue(dialNoiseGateThreshold, PT::NoiseGateThreshold, kWord);
}

void TformFXsettings::LoadPresetValues(const std::array<quint32, 19> &words)
{
    ParameterTable &p = m_context.parameters;
    std::array<bool, PT::kCount> differs{};
    for (int k = 0; k < PT::kCount; ++k) {
        differs[std::size_t(k)] = p.value(k) != words[std::size_t(k)];
        p.setValue(k, words[std::size_t(k)]);
    }
    m_showOnly = true;
    showValues();
    m_showOnly = false;
    // In the order the controls are set.
    constexpr int kOrder[] = {PT::Dry,          PT::SubMix,         PT::Minus1Oct,
                              PT::Minus2Oct,    PT::Wave,           PT::LowPass,
                              PT::HighPass,     PT::FirstHarmonic,  PT::Split,
                              PT::Range,        PT::InputLevel,     PT::WaveClip,
                              PT::FirstHarmonicPitch, PT::DominantNotesCut, PT::HighNotesCut,
                              PT::DryHPF,       PT::LimitRangeUP,   PT::NoiseGateStatus,
                              PT::NoiseGateThreshold};
    for (int k : kOrder) {
        if (differs[std::size_t(k)])
            sendValue(k);
    }
}

void TformFXsettings::sendValue(int statusWord)
{
    ParameterTable &p = m_context.parameters;
    ParameterWriter &writer = m_context.writer;
    const quint32 value = p.value(statusWord);
    const quint16 address = p.address(statusWord);
    const QString name = ParameterTable::nameOf(statusWord);
    switch (statusWord) {
    case PT::Wave:
    case PT::Split:
        writer.SendStandardSwitch(value, *p.standard(statusWord));
        return;
    case PT::LimitRangeUP:
    case PT::NoiseGateStatus:
        writer.SendAssignableSwitch(value, *p.assignable(statusWord));
        return;
    case PT::DominantNotesCut:
    case PT::HighNotesCut:
        writer.WriteToDSP(QString::fromLatin1(ParameterWriter::kWriteCommandPrefix), address, value);
        return;
    case PT::FirstHarmonicPitch: {
        const QString text = ParameterWriter::writeMessageText(address, value);
        m_context.log.ConsolePrint(T::kLogHarmonicPitch + text);
        m_context.exchange.SendHexCommand(text);
        return;
    }
    default:
        break;
    }
    // A dial: its word, or for the stepped dials the dial word of the step. A stepped dial's
    // word above its step count is a dial word already (a preset saved right after turning the
    // dial holds one).
    writer.SendImmediately = true;
    writer.SendDialWord(WordRules::wordToSend(statusWord, value), address, name);
    writer.SendImmediately = false;
}

// ---------------------------------------------------------------------------------------------
// Assignments and footswitch

QComboBox *TformFXsettings::assignList(int slot) const
{
    const std::array<QComboBox *, FxMessages::kAssignSlots> lists { cmbAssignCtrlUNO,
        cmbAssignCtrlDUE, cmbAssignCtrlTRE, cmbAssignCtrlQUATTRO, cmbAssignRemote };
    return lists.at(std::size_t(slot));
}

void TformFXsettings::assignListChange(int slot)
{
    QComboBox *list = assignList(slot);
    ControlAssigned[std::size_t(slot)] = list->currentIndex() > 0;
    if (slot != FxMessages::ControlIII && slot != FxMessages::ControlIV)
        return;
    if (loadingFromDevice())
        return;
    // The note-cut parameters work on the notes of a tuning; the pedal needs one stored.
    for (const QString &needsTuning : { T::kDominantNotesCut, T::kHighNotesCut }) {
        if (list->currentText() == needsTuning && m_context.state.CurrentTuning == 0) {
            m_context.dialogs.message(T::kAssignNeedsTuning);
            list->setCurrentIndex(0);
        }
    }
}

std::optional<quint16> TformFXsettings::assignedAddress(int slot) const
{
    const QComboBox *list = assignList(slot);
    if (list->currentIndex() <= 0)
        return std::nullopt;
    const QStringList &candidates
        = slot < FxMessages::ControlIII ? T::kContinuousAssignables : T::kSwitchAssignables;
    if (!candidates.contains(list->currentText()))
        return std::nullopt;
    return m_context.parameters.assignable(list->currentText())->address;
}

QString TformFXsettings::BuildAssignMessage()
{
    std::array<std::optional<quint16>, 4> addresses;
    for (int slot = 0; slot < 4; ++slot)
        addresses[std::size_t(slot)] = assignedAddress(slot);
    const std::array<quint16, 3> remoteWords { FxMessages::kRemoteNotAssigned,
        FxMessages::kRemoteBypass, FxMessages::kRemotePreset };
    const int remote = cmbAssignRemote->currentIndex();
    const quint16 remoteWord
        = remote > 0 && remote < 3 ? remoteWords[std::size_t(remote)] : remoteWords[0];
    const QString text = FxMessages::assignMessage(ControlAssigned, addresses, remoteWord);
    m_context.log.ConsolePrint(T::kLogAssignLength + QString::number(text.size() / 2));
    m_context.log.ConsolePrint(T::kLogAssignMessage + text);
    return text;
}

void TformFXsettings::btnAssignClick()
{
    if (m_context.exchange.isBusy())
        return;
    const QString text = BuildAssignMessage();
    // The message keeps its own bytes while the question is open: timers run meanwhile, and
    // the dial throttle writes through TransmitBuffer.
    QByteArray message(kAssignMessageBytes, '\0');
    MessageExchange::hexToBytes(text, message);
    MessageExchange::hexToBytes(text, m_context.transport.TransmitBuffer);
    if (m_context.dialogs.confirm(T::kUploadAssignments) == Dialogs::Answer::No)
        return;
    // The question ran its own event loop: the player may have unlinked meanwhile.
    if (!m_context.link.Linked)
        return;
    m_context.transport.WriteBytes(message);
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
