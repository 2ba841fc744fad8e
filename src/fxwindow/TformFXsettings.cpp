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
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>

#include <array>
#include <chrono>

namespace T = FxWindowTexts;
using PT = ParameterTable;
using Kind = ParameterControls::Kind;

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
    setupForm(this);
    chkDominantNoteCut->installEventFilter(this);
    m_controls = { dialDry, dialSubMix, dialMinus1Oct, dialMinus2Oct, swtWave, dialLowPass,
        dialHighPass, dial1stHarmonic, swtSplit, dialRange, dialInputLevel, cmbVariableWavePitch,
        dialClipWave, chkDominantNoteCut, chkHighNoteCut, dialDryHPF, swtLimitRange,
        swtNoiseGateStatus, dialNoiseGateThreshold };
    cmbGuitarTuning->setCurrentIndex(0);
    cmbSemitonesVariation->setCurrentIndex(T::kSemitoneZeroItem);
    connectHandlers();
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
        m_assignButton->setEnabled(m_context.link.isLinked());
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
