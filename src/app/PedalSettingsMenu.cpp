/*
 * Connects the main window's pedal-settings buttons and menu items to SettingsCommands, the effect
 * window and preset files, and sets the menu ticks from what the pedal reports. Each action here
 * that sends to the pedal first checks that the session is linked and not busy, and otherwise does
 * nothing. The instrument and MIDI-channel ticks move only on the pedal's report or a confirmed
 * change, so a click's own toggle is undone. The bypass and range-limit ticks follow the click.
 * Presets live in a folder under the product folder, and the link is checked again after dialogs,
 * since they run the event loop.
 */
#include "app/PedalSettingsMenu.h"

#include "editor/EditorContext.h"
#include "editor/EditorState.h"
#include "editor/SettingsFiles.h"
#include "log/ConsoleLog.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/TformFXsettings.h"
#include "platform/Dialogs.h"
#include "presets/PresetFile.h"
#include "session/LinkSession.h"
#include "session/Sound.h"
#include "session/StatusBlock.h"
#include "settings/SettingsCommands.h"

#include <QAction>
#include <QDir>
#include <QPushButton>

namespace {

// The nine words Save Parameters stores: the assignable parameters, Input Level to Noise Gate
// Threshold, which are status words 10 to 18.
std::array<quint32, 9> storedWords(const ParameterTable &parameters)
{
    // Zero-filled, then slot i holds the value at InputLevel + i; slot 8, for example, reads
    // InputLevel + 8, the Noise Gate Threshold, so the table's indices for these nine must run
    // consecutively.
    std::array<quint32, 9> words {};
    for (int i = 0; i < 9; ++i)
        words[std::size_t(i)] = parameters.value(ParameterTable::InputLevel + i);
    return words;
}

} // namespace

// Each control is connected once and none is checked for null, so every pointer in Controls must
// be set.
PedalSettingsMenu::PedalSettingsMenu(const Controls &controls, RequestStatus requestStatus,
    TformFXsettings &fx, EditorContext &context, QObject *parent)
    : QObject(parent),
      m_controls(controls),
      m_requestStatus(std::move(requestStatus)),
      m_fx(fx),
      m_context(context)
{
    connect(m_controls.btnSaveParameters, &QPushButton::clicked, this,
        &PedalSettingsMenu::btnSaveParametersClick);
    connect(m_controls.btnSetTuning, &QPushButton::clicked, this, &PedalSettingsMenu::btnSetTuningClick);
    for (QAction *item : std::as_const(m_controls.MIDIchannelItems)) {
        // Each channel item sends its own caption, so the item's text is what SetMidiChannel
        // receives.
        connect(item, &QAction::triggered, this,
            [this, item] { menuMIDIchannelsClickItem(item->text()); });
    }
    connect(m_controls.menuStandard, &QAction::triggered, this, &PedalSettingsMenu::menuStandardClick);
    connect(m_controls.menuLow, &QAction::triggered, this, &PedalSettingsMenu::menuLowClick);
    connect(m_controls.menuStoreBypassStatus, &QAction::triggered, this,
        &PedalSettingsMenu::menuStoreBypassStatusClick);
    connect(m_controls.menuDoNotStoreBypassStatus, &QAction::triggered, this,
        &PedalSettingsMenu::menuDoNotStoreBypassStatusClick);
    connect(m_controls.menuRangeLimitON, &QAction::triggered, this,
        &PedalSettingsMenu::menuRangeLimitONClick);
    connect(m_controls.menuRangeLimitOFF, &QAction::triggered, this,
        &PedalSettingsMenu::menuRangeLimitOFFClick);
    connect(m_controls.menuEraseSettings, &QAction::triggered, this,
        &PedalSettingsMenu::menuEraseSettingsClick);
    connect(m_controls.menuUploadTuningsData, &QAction::triggered, this,
        &PedalSettingsMenu::menuUploadTuningsDataClick);
    connect(
        m_controls.menuSavePreset, &QAction::triggered, this, &PedalSettingsMenu::menuSavePresetClick);
    connect(
        m_controls.menuLoadPreset, &QAction::triggered, this, &PedalSettingsMenu::menuLoadPresetClick);
}

bool PedalSettingsMenu::pedalFree() const
{
    return m_context.session.isLinked() && !m_context.session.isBusy();
}

void PedalSettingsMenu::btnSaveParametersClick()
{
    if (!pedalFree())
        return;
    // A dial turned a moment ago is what the player means to store.
    m_context.writer.flushPendingDial();
    m_context.settingsCommands.SaveParameters(storedWords(m_context.parameters));
}

void PedalSettingsMenu::btnSetTuningClick()
{
    if (!pedalFree())
        return;
    // Sends the tuning and semitone variation held in the editor state, not values read back from
    // the pedal.
    m_context.settingsCommands.SetTuning(
        m_context.state.CurrentTuning, m_context.state.SemitoneVariation);
}

// A checkable QAction has already flipped its tick when triggered fires. Flipping it back leaves
// the new tick to a later status report reaching showPedalSettings.
void PedalSettingsMenu::menuMIDIchannelsClickItem(const QString &caption)
{
    // The tick follows the pedal's report only, not the click.
    if (QAction *item = qobject_cast<QAction *>(sender()))
        item->setChecked(!item->isChecked());
    if (!pedalFree())
        return;
    m_context.settingsCommands.SetMidiChannel(caption);
}

void PedalSettingsMenu::chooseInstrument(bool low)
{
    // The ticks show the range the pedal holds: the click alone moves no tick.
    QAction *clicked = low ? m_controls.menuLow : m_controls.menuStandard;
    // The checkable action flipped itself before triggered fired; flipping it again restores the
    // old tick.
    clicked->setChecked(!clicked->isChecked());
    if (!pedalFree())
        return;
    const quint8 code
        = low ? SettingsCommands::kInstrumentLow : SettingsCommands::kInstrumentStandard;
    // Nothing is recorded until the pedal has been sent the new range (the player may answer
    // No, or the pedal may be gone).
    if (!m_context.settingsCommands.ChangeInstrument(code))
        return;
    // Only a confirmed change records the code and moves the ticks.
    m_context.state.InstrumentRangeCode = code;
    tickInstrument(low);
    SettingsFiles &settings = m_context.settings;
    // The range is also saved as BASS or GUITAR in the instrument file. A failed write is
    // reported, but the pedal keeps its new range and the state keeps the code.
    QString error;
    if (!settings.writeSetting(SettingsFiles::InstrumentFile,
            low ? QStringLiteral("BASS") : QStringLiteral("GUITAR"), &error)) {
        m_context.dialogs.message(settings.saveFailure(SettingsFiles::InstrumentFile, error));
    }
}

void PedalSettingsMenu::menuStandardClick()
{
    chooseInstrument(false);
}

void PedalSettingsMenu::menuLowClick()
{
    chooseInstrument(true);
}

void PedalSettingsMenu::tickInstrument(bool low)
{
    m_controls.menuStandard->setChecked(!low);
    m_controls.menuLow->setChecked(low);
}

void PedalSettingsMenu::tickStoreBypass(bool store)
{
    m_controls.menuStoreBypassStatus->setChecked(store);
    m_controls.menuDoNotStoreBypassStatus->setChecked(!store);
}

void PedalSettingsMenu::showPedalSettings(const StatusBlock &block)
{
    // A value the pedal should not hold leaves its ticks as they were.
    if (block.storeBypass == 0 || block.storeBypass == 1)
        tickStoreBypass(block.storeBypass == 1);

    const quint8 range = block.instrumentRange;
    // The code is recorded even when it is neither known range, while the ticks move only for the
    // two known ones.
    m_context.state.InstrumentRangeCode = range;
    if (range == SettingsCommands::kInstrumentStandard || range == SettingsCommands::kInstrumentLow)
        tickInstrument(range == SettingsCommands::kInstrumentLow);

    const quint8 channel = block.midiChannel;
    for (QAction *item : std::as_const(m_controls.MIDIchannelItems))
        item->setChecked(false);
    // Channel 0 or 0xFF ticks the first item, and 1 to 16 tick the item at that index, so the list
    // needs at least 17 items; channel 5, for example, ticks item 5. Values 17 to 254 leave every
    // item unticked.
    if (channel == 0 || channel == 0xFF)
        m_controls.MIDIchannelItems.at(0)->setChecked(true);
    else if (channel <= 16)
        m_controls.MIDIchannelItems.at(channel)->setChecked(true);
    // The raw byte is logged whatever its value.
    m_context.log.ConsolePrint(QStringLiteral("MIDI channel: %1").arg(channel));
}

void PedalSettingsMenu::menuStoreBypassStatusClick()
{
    // These ticks follow the click even when the pedal is not free and nothing is sent.
    tickStoreBypass(true);
    if (pedalFree())
        m_context.settingsCommands.ChangeStoreBypassStatus(true);
}

void PedalSettingsMenu::menuDoNotStoreBypassStatusClick()
{
    tickStoreBypass(false);
    if (pedalFree())
        m_context.settingsCommands.ChangeStoreBypassStatus(false);
}

void PedalSettingsMenu::menuRangeLimitONClick()
{
    if (pedalFree())
        m_context.settingsCommands.RangeLimit(true);
    // The ticks move after the command, and also when no command was sent.
    m_controls.menuRangeLimitON->setChecked(true);
    m_controls.menuRangeLimitOFF->setChecked(false);
}

void PedalSettingsMenu::menuRangeLimitOFFClick()
{
    if (pedalFree())
        m_context.settingsCommands.RangeLimit(false);
    m_controls.menuRangeLimitON->setChecked(false);
    m_controls.menuRangeLimitOFF->setChecked(true);
}

void PedalSettingsMenu::menuEraseSettingsClick()
{
    // Nothing here changes a tick; a busy or unlinked pedal leaves the click without effect.
    if (pedalFree())
        m_context.settingsCommands.EraseSettings();
}

void PedalSettingsMenu::menuUploadTuningsDataClick()
{
    if (!pedalFree())
        return;
    // The pedal takes its table bypassed and stays so: the switch shows it, sending nothing.
    if (m_context.settingsCommands.UploadTuningData().bypassed)
        m_fx.showBypass(true);
}

QString PedalSettingsMenu::presetFolder() const
{
    return QDir(m_context.settings.productFolder()).filePath(PresetFile::kFolderName);
}

bool PedalSettingsMenu::makePresetFolder()
{
    const QString folder = presetFolder();
    // mkpath also returns true when the folder already exists.
    if (QDir().mkpath(folder))
        return true;
    m_context.dialogs.message(QStringLiteral("Error creating folder: ") + folder);
    return false;
}

void PedalSettingsMenu::menuSavePresetClick()
{
    if (!pedalFree())
        return;
    // The pedal's current values first; its own messages (an old firmware, say) are shown and
    // saving goes on with what the window holds, unless the pedal is gone.
    const StatusRequest::Outcome outcome = m_requestStatus();
    // Only a busy pedal, an interrupted request or a lost line stop the save; any other outcome
    // still saves what the parameter table holds.
    if (outcome == StatusRequest::Outcome::Busy || outcome == StatusRequest::Outcome::Interrupted
        || m_context.session.lineLost())
        return;
    // The sound is taken before the file dialog, so it holds the values as they stood after the
    // status request.
    const Sound sound = Sound::fromRecords(m_context.parameters);
    if (!makePresetFolder())
        return;
    const QString chosen = m_context.dialogs.saveFileName(
        PresetFile::kSaveTitle, PresetFile::kFilter, PresetFile::kDefaultSuffix, presetFolder());
    if (chosen.isEmpty())
        return;
    // withExtension gives the path actually written, which the saved message reports.
    const QString path = PresetFile::withExtension(chosen);
    QString error;
    if (PresetFile::write(path, sound.words(), &error))
        m_context.dialogs.message(PresetFile::kSaved + path);
    else
        m_context.dialogs.message(PresetFile::kSaveError + error);
}

void PedalSettingsMenu::menuLoadPresetClick()
{
    if (!pedalFree())
        return;
    if (!makePresetFolder())
        return;
    const QString path = m_context.dialogs.openFileName(
        PresetFile::kOpenTitle, PresetFile::kFilter, presetFolder());
    if (path.isEmpty())
        return;
    const PresetFile::Parsed preset = PresetFile::read(path);
    if (!preset.ok) {
        m_context.dialogs.message(
            PresetFile::kLoadError + path + QStringLiteral(": ") + preset.error);
        return;
    }
    // The dialogs run their own event loops: the pedal may have been pulled or unlinked
    // meanwhile, and then nothing of the preset reaches it.
    const auto pedalGone
        = [this] { return !m_context.session.isLinked() || m_context.session.lineLost(); };
    // First check: the open dialog ran the event loop.
    if (pedalGone()) {
        m_context.dialogs.message(PresetFile::kNotSent.arg(path));
        return;
    }
    m_context.dialogs.message(PresetFile::kLoaded + path);
    // Labels and parsed fields are paired by index, so fields must have at least as many entries
    // as kLoadLogLabels.
    for (int k = 0; k < PresetFile::kLoadLogLabels.size(); ++k)
        m_context.log.ConsolePrint(PresetFile::kLoadLogLabels.at(k) + preset.fields.at(k));
    // Checked again, because the Loaded message ran the event loop too.
    if (pedalGone()) {
        m_context.dialogs.message(PresetFile::kNotSent.arg(path));
        return;
    }
    // A pedal still linked but busy gets nothing, and no message is shown.
    if (!pedalFree())
        return;
    m_fx.LoadPresetValues(Sound(preset.words));
    // Checked after LoadPresetValues, so a pedal lost during the load is reported as not sent.
    if (pedalGone())
        m_context.dialogs.message(PresetFile::kNotSent.arg(path));
}
