#pragma once

#include "app/EditorApp.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Shell.h"

#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class TformMain;
class TformFXsettings;
class FtdiBridge;

// A shell whose Documents folder is a folder of the test's and whose browser only records.
class RecordingShell : public Shell
{
public:
    QString documents;
    QList<QUrl> opened;

    QString documentsFolder() const override { return documents; }
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
};

// The whole editor, built as main() builds it, with scripted dialogs, a Documents folder of
// its own and the bridges a test gives it.
struct EditorHarness
{
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    std::unique_ptr<EditorApp> app;

    EditorHarness() { shell.documents = home.path(); }

    QString makerFolder() const;
    QString productFolder() const;
    // Writes a settings file before start-up, creating the folders.
    void writeSetting(const QString &fileName, const QByteArray &content) const;
    QByteArray readSetting(const QString &fileName) const;

    void start(const QList<FtdiBridge *> &bridges = {});
    TformMain &main() { return app->mainWindow(); }
    QStringList log() const;
};

// The editor linked to a simulated pedal whose state a test sets up first.
struct LinkedEditor
{
    EditorHarness editor;
    SimulatedBridge bridge;
    SimulatedPedal &pedal() { return bridge.pedal(); }
    TformMain &main() { return editor.main(); }
    TformFXsettings &fx() { return editor.app->effectWindow(); }

    // Starts the editor with the simulated pedal. The web version check, a second later, is
    // left out: the pedal tests read the log, and the check has tests of its own.
    void start();
    void link();
    // Starts, links, lets Link's echo go out and forgets the commands so far: the pedal's
    // command log then holds only what the test does. False when Link's echo never went out.
    bool startLinked();
    // Lets the dial throttle's tick go out; false when it never did.
    bool settle();
};
