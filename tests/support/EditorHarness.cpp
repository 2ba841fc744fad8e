/*
 * Gives tests the paths of the editor's settings folders under the harness's temporary home, lets
 * them seed or read settings files, and starts the whole editor with scripted dialogs, a recording
 * shell and the given bridges. LinkedEditor adds starting with the simulated bridge, triggering
 * Connect, and waiting until no dial write is pending.
 */
#include "support/EditorHarness.h"

#include "editor/SettingsFiles.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "fx/ParameterWriter.h"
#include "platform/Wait.h"

#include <QAction>

#include <QDir>
#include <QFile>

QString EditorHarness::makerFolder() const
{
    return QDir(home.path()).filePath(SettingsFiles::MakerFolderName);
}

QString EditorHarness::productFolder() const
{
    return QDir(makerFolder()).filePath(SettingsFiles::ProductFolderName);
}

void EditorHarness::writeSetting(const QString &fileName, const QByteArray &content) const
{
    // mkpath creates both the maker and product folders in one call. A file that cannot be opened
    // is skipped without any report.
    QDir().mkpath(productFolder());
    QFile file(QDir(productFolder()).filePath(fileName));
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray EditorHarness::readSetting(const QString &fileName) const
{
    QFile file(QDir(productFolder()).filePath(fileName));
    // A missing or unreadable file reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void EditorHarness::start(const QList<FtdiBridge *> &bridges)
{
    EditorApp::Options options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.bridges = bridges;
    app = std::make_unique<EditorApp>(options);
}

QStringList EditorHarness::log() const
{
    return app->console().lines();
}

void LinkedEditor::start()
{
    editor.start({&bridge});
    // The one-shot web check timer is stopped right after start, so it never fires during a pedal
    // test.
    main().TimerCheckWebVersion.stop();
}

void LinkedEditor::link()
{
    main().menuConnect->trigger();
}

bool LinkedEditor::startLinked()
{
    start();
    link();
    if (!settle())
        return false;
    pedal().clearCommandLog();
    return true;
}

bool LinkedEditor::settle()
{
    ParameterWriter &writer = editor.app->context().writer;
    // Polls the writer for up to five seconds and returns false if a dial write is still pending
    // then.
    return Wait::until([&] { return !writer.hasPendingDial(); }, std::chrono::seconds(5));
}
