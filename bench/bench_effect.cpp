// The effect window's two hot paths, with the editor linked to the simulated pedal in instant
// mode (its replies are readable as soon as a command is written):
//  - status_to_window_ms: Request pressed, the pedal's status block queued at once, until the
//    settings window is filled from it and has had its turn to repaint. The 200 ms the request
//    waits before it reads is measured by Wait and taken out, so what is left is the editor's
//    own work: reading, decoding and setting every control. Median of 21 requests (3 with
//    --smoke).
//  - dial_sweep_cpu_ms: processor time to turn one dial through its whole travel a degree at a
//    time with the arrow key, events (repaints included) running after each degree, until the
//    throttle has written the last message. Median of 5 sweeps (1 with --smoke).
//  - preset_roundtrip_ms: a preset written from the window's records, then loaded through
//    File > Load Preset (scripted dialogs), until all nineteen differing words have gone to
//    the pedal. Median of 21 (2 with --smoke).
// Each checks that the work really happened (window filled, the pedal holding the final word)
// and print nothing for a figure when it did not.

#include "BenchSupport.h"

#include "app/EditorApp.h"
#include "editor/EditorState.h"
#include "app/TformMain.h"
#include "fx/DialMapping.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/TformFXsettings.h"
#include "link/DeviceLink.h"
#include "link/bridges/SimulatedBridge.h"
#include "looks/RotaryDial.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"
#include "platform/Wait.h"
#include "presets/PresetFile.h"
#include "sim/SimulatedPedal.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace std::chrono_literals;

namespace {

using bench::BenchShell;
using bench::clockNs;

constexpr int kDryStatusWord = 0;

struct LinkedEditor {
    QTemporaryDir home;
    BenchShell shell;
    ScriptedDialogs dialogs;
    SimulatedBridge bridge;
    std::unique_ptr<EditorApp> editor;

    bool link()
    {
        shell.documents = home.path();
        bridge.setTiming(SimulatedBridge::Timing::Instant);
        EditorApp::Options options;
        options.dialogs = &dialogs;
        options.shell = &shell;
        options.bridges = { &bridge };
        editor = std::make_unique<EditorApp>(options);
        editor->mainWindow().show();
        editor->mainWindow().menuConnect->trigger();
        Wait::letEventsRun();
        if (!editor->context().link.isLinked() || !editor->effectWindow().isVisible()) {
            std::fprintf(stderr, "Link did not open the settings window: %s\n",
                qPrintable(dialogs.messages().join(QStringLiteral("; "))));
            return false;
        }
        return true;
    }
};

bool statusToWindow(int runs)
{
    LinkedEditor linked;
    if (!linked.link())
        return false;
    EditorApp &editor = *linked.editor;
    SimulatedPedal &pedal = linked.bridge.pedal();
    TformFXsettings &fx = editor.effectWindow();

    std::vector<double> results;
    for (int i = 0; i < runs; ++i) {
        // A different word each time, so that every request really moves a dial.
        const quint32 word = i % 2 == 0 ? DialMapping::DialAngleToWord(DialMapping::kMaximumAngle) : 0;
        pedal.setParameterWord(kDryStatusWord, word);
        const int expectedAngle = DialMapping::ValueToDialAngle(word, DialMapping::kDialWordScale);
        const auto pausedBefore = Wait::totalPaused();
        const qint64 wall0 = clockNs(CLOCK_MONOTONIC);
        editor.mainWindow().btnRequest->click();
        Wait::letEventsRun(); // the window's repaint and the console's batch
        const qint64 wall1 = clockNs(CLOCK_MONOTONIC);
        const auto paused = Wait::totalPaused() - pausedBefore;
        if (!linked.dialogs.messages().isEmpty() || fx.dialDry->angle() != expectedAngle) {
            std::fprintf(stderr, "status to window: the request did not fill the window: %s\n",
                qPrintable(linked.dialogs.messages().join(QStringLiteral("; "))));
            return false;
        }
        results.push_back(double(wall1 - wall0 - paused.count()) / 1e6);
        std::fprintf(stderr, "status to window: %.2f ms (%.1f ms paused excluded)\n",
            results.back(), double(paused.count()) / 1e6);
    }
    std::printf("status_to_window_ms %.2f ms\n", bench::median(results));
    std::fflush(stdout);
    return true;
}

bool dialSweep(int runs)
{
    LinkedEditor linked;
    if (!linked.link())
        return false;
    EditorApp &editor = *linked.editor;
    SimulatedPedal &pedal = linked.bridge.pedal();
    RotaryDial &dial = *editor.effectWindow().dialDry;
    ParameterWriter &writer = editor.context().writer;

    std::vector<double> results;
    for (int i = 0; i < runs; ++i) {
        // Start at the minimum, with nothing waiting, then sweep up (even runs) or back down.
        const bool up = i % 2 == 0;
        dial.setAngle(up ? RotaryDial::kMinimumAngle : RotaryDial::kMaximumAngle);
        Wait::until([&] { return !writer.hasPendingDial(); }, 1s);
        dial.setFocus();
        const int key = up ? Qt::Key_Right : Qt::Key_Left;
        const qint64 cpu0 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        for (int degree = 0; degree < RotaryDial::kTravel; ++degree) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(&dial, &press);
            Wait::letEventsRun();
        }
        const bool sent = Wait::until([&] { return !writer.hasPendingDial(); }, 1s);
        const qint64 cpu1 = clockNs(CLOCK_PROCESS_CPUTIME_ID);
        const int expected = up ? RotaryDial::kMaximumAngle : RotaryDial::kMinimumAngle;
        const quint32 word = pedal.parameterWord(kDryStatusWord);
        const quint32 expectedWord = DialMapping::DialAngleToWord(expected);
        if (!sent || dial.angle() != expected || word != expectedWord) {
            std::fprintf(stderr,
                "dial sweep: the sweep did not reach the pedal (angle %d, word %08X)\n",
                dial.angle(), unsigned(word));
            return false;
        }
        results.push_back(double(cpu1 - cpu0) / 1e6);
        std::fprintf(stderr, "dial sweep: %.1f ms of processor time\n", results.back());
    }
    std::printf("dial_sweep_cpu_ms %.1f ms\n", bench::median(results));
    std::fflush(stdout);
    return true;
}

// Two sounds that differ in every word, so that each load sends all nineteen.
PresetFile::Words presetSound(bool second)
{
    PresetFile::Words words{};
    for (int k = 0; k < PresetFile::kWords; ++k)
        words[std::size_t(k)] = second ? 0x200000u + quint32(k) : 0x300000u + quint32(k);
    words[ParameterTable::Wave] = second ? 0x400000 : 0x600000;
    words[ParameterTable::LowPass] = second ? 3 : 20;
    words[ParameterTable::HighPass] = second ? 2 : 9;
    words[ParameterTable::Range] = second ? 1 : 17;
    words[ParameterTable::FirstHarmonicPitch] = second ? 0x455558 : 0x600000;
    for (int k : {ParameterTable::Split, ParameterTable::DominantNotesCut, ParameterTable::HighNotesCut,
                  ParameterTable::LimitRangeUP, ParameterTable::NoiseGateStatus})
        words[std::size_t(k)] = second ? 1 : 0;
    return words;
}

bool presetRoundTrip(int runs)
{
    LinkedEditor linked;
    if (!linked.link())
        return false;
    EditorApp &editor = *linked.editor;
    SimulatedPedal &pedal = linked.bridge.pedal();
    ParameterTable &parameters = editor.context().parameters;
    const QString path = QDir(linked.home.path()).filePath(QStringLiteral("bench.txt"));

    std::vector<double> results;
    for (int i = 0; i < runs; ++i) {
        const PresetFile::Words sound = presetSound(i % 2 == 0);
        for (int k = 0; k < PresetFile::kWords; ++k)
            parameters.setValue(k, sound[std::size_t(k)]);
        // The window still shows, and the pedal still holds, the other sound.
        const qint64 wall0 = clockNs(CLOCK_MONOTONIC);
        PresetFile::Words saved{};
        for (int k = 0; k < PresetFile::kWords; ++k)
            saved[std::size_t(k)] = parameters.value(k);
        QString error;
        const bool written = PresetFile::write(path, saved, &error);
        for (int k = 0; k < PresetFile::kWords; ++k)
            parameters.setValue(k, presetSound(i % 2 != 0)[std::size_t(k)]);
        linked.dialogs.queueFileName(path);
        editor.mainWindow().menuLoadPreset->trigger();
        const qint64 wall1 = clockNs(CLOCK_MONOTONIC);
        bool exact = written;
        for (int k = 0; k < PresetFile::kWords && exact; ++k)
            exact = pedal.parameterWord(k) == sound[std::size_t(k)];
        if (!exact) {
            std::fprintf(stderr, "preset round trip: the pedal does not hold the preset: %s %s\n",
                         qPrintable(error), qPrintable(linked.dialogs.messages().join(QStringLiteral("; "))));
            return false;
        }
        results.push_back(double(wall1 - wall0) / 1e6);
        std::fprintf(stderr, "preset round trip: %.2f ms\n", results.back());
    }
    std::printf("preset_roundtrip_ms %.2f ms\n", bench::median(results));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bench::preferOffscreen();
    QApplication app(argc, argv);
    const bool smoke = bench::isSmokeRun(argc, argv);
    bool ok = statusToWindow(smoke ? 3 : 21);
    ok = dialSweep(smoke ? 1 : 5) && ok;
    ok = presetRoundTrip(smoke ? 2 : 21) && ok;
    return ok ? 0 : 1;
}
