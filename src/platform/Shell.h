#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

// The desktop shell as the editor needs it: the player's Documents folder, the temporary
// folder, opening an address in the browser, the program's own file, starting a program with
// administrator rights and ending the editor. Tests give folders of their own, record the
// addresses instead of opening them and replace what must not happen in a test run.
class Shell {
public:
    virtual ~Shell() = default;

    virtual QString documentsFolder() const;
    virtual QString tempFolder() const;
    // Opens the address in the default browser; false when the desktop refused.
    virtual bool openUrl(const QUrl &url) = 0;

    // The running editor's program file, and the folder that holds it.
    virtual QString programFilePath() const;
    virtual QString programFolder() const;
    // The process's current folder.
    virtual QString currentFolder() const;

    // A program file's version as major and minor number ("1.3"); empty when it has none.
    // On Windows that is the file's version resource. Elsewhere program files carry no version
    // resource, so the program is asked: it runs with the one argument --version, for at most
    // kVersionQueryLimit, and the first "major.minor" in what it prints is its version.
    virtual QString programVersion(const QString &path) const;
    static constexpr std::chrono::seconds kVersionQueryLimit { 5 };

    // Starts a program with administrator rights, each argument handed over as one argument.
    // On Windows through the shell's "runas" verb (the system asks the player for consent),
    // with the arguments each in double quotes; on Linux through the elevation helper. False
    // when the program could not be started (on Windows also when the player refused).
    virtual bool startElevated(const QString &program, const QStringList &arguments);
    // The program that starts another with administrator rights on Linux: pkexec where it is
    // installed. Empty: programs are started directly, with the editor's own rights.
    virtual QString elevationHelper() const;

    // Ends the editor: the main event loop returns.
    virtual void endEditor();
    // Starts the editor's program file again, on its own, and ends this one.
    virtual void restartEditor();

    // How this editor is updated: by the updater program beside it (Windows), by its Debian
    // package (Linux, when the program file belongs to the installed package brumo-editor), or
    // not at all (Linux, run from a build folder: the player builds or installs the new one).
    enum class UpdateKind { UpdaterProgram, Package, BuildFolder };
    virtual UpdateKind updateKind() const;
    // Whether the editor runs with administrator rights already (root).
    virtual bool isAdministrator() const;
    // The command that installs a package file, run with administrator rights.
    virtual QStringList packageInstallCommand(const QString &packageFile) const;
    // The architecture Debian packages for this computer are built for ("amd64").
    virtual QString packageArchitecture() const;

    // A Windows command line: each argument in double quotes, separated by one space.
    static QString windowsCommandLine(const QStringList &arguments);
};
