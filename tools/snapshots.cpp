// Renders the editor's windows in every look into PNG files, for looking at the editor on a
// machine without a screen:
//
//     QT_QPA_PLATFORM=offscreen build/debug/brumo-snapshots OUTPUT_FOLDER [--preset FILE]
//         [--link [--firmware]]
//
// The editor runs with the simulated pedal and a throw-away Documents folder; --preset gives the
// pedal a preset file's sound first; --link links the pedal, so the windows show a linked pedal
// and its sound; --firmware then puts it into upgrade mode and opens the firmware window. Files
// are named WINDOW_style_N.png.

#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "link/bridges/SimulatedBridge.h"
#include "looks/WindowStyles.h"
#include "presets/PresetFile.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

class FolderShell : public Shell
{
public:
    explicit FolderShell(QString folder) : m_folder(std::move(folder)) {}
    QString documentsFolder() const override { return m_folder; }
    bool openUrl(const QUrl &) override { return true; }

private:
    QString m_folder;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: brumo-snapshots OUTPUT_FOLDER [--preset FILE] [--link "
                             "[--firmware]]\n");
        return 2;
    }
    const QDir out(args.at(1));
    QDir().mkpath(out.path());

    QTemporaryDir home;
    FolderShell shell(home.path());
    ScriptedDialogs dialogs;
    SimulatedBridge pedal;
    EditorApp::Options options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.bridges = {&pedal};
    const qsizetype presetAt = args.indexOf(QLatin1String("--preset"));
    if (presetAt > 0) {
        const PresetFile::Parsed preset = PresetFile::read(args.value(presetAt + 1));
        if (!preset.ok) {
            std::fprintf(stderr, "brumo-snapshots: %s: %s\n", qPrintable(args.value(presetAt + 1)),
                qPrintable(preset.error));
            return 1;
        }
        for (int k = 0; k < PresetFile::kWords; ++k)
            pedal.pedal().setParameterWord(k, preset.words[std::size_t(k)]);
    }
    EditorApp editor(options);
    editor.mainWindow().show();
    for (int i = 0; i < 30; ++i)
        editor.console().ConsolePrint(QStringLiteral("%1:    %2").arg(i).arg(i * 7 % 256, 2, 16, QLatin1Char('0')).toUpper());
    if (args.contains(QLatin1String("--link")))
        editor.mainWindow().menuConnect->trigger();
    if (args.contains(QLatin1String("--firmware"))) {
        editor.mainWindow().menuFirmwareUpgradeMode->trigger();
        editor.mainWindow().menuStartFirmwareUpgrade->trigger();
    }
    editor.console().show();

    const WindowStyles styles;
    for (int n = 0; n < WindowStyles::kStyleCount; ++n) {
        styles.applyStyle(WindowStyles::styleName(n));
        QApplication::processEvents();
        for (QWidget *window : editor.windows()) {
            if (!window->isVisible())
                continue;
            window->grab().save(out.filePath(QStringLiteral("%1_style_%2.png").arg(window->objectName()).arg(n)));
        }
    }
    for (const QString &message : dialogs.messages())
        std::printf("message: %s\n", qPrintable(message));
    return 0;
}
