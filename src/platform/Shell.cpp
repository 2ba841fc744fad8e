/*
 * Answers the shell's questions from Qt and the system. Folders come from QStandardPaths, QDir and
 * QCoreApplication. On Windows a program's version is read from its version resource and elevation
 * uses ShellExecute's runas verb. Elsewhere the program is run with --version, and elevation goes
 * through pkexec when it is found. Update kind and package architecture ask dpkg tools, the
 * administrator check uses the effective user id, and restart starts a detached copy before
 * quitting.
 */
#include "platform/Shell.h"

#include "platform/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <shellapi.h>
#pragma comment(lib, "version.lib")
#pragma comment(lib, "shell32.lib")
#endif

QString Shell::documentsFolder() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // An empty Documents location falls back to the home folder.
    if (folder.isEmpty())
        folder = QDir::homePath();
    return folder;
}

QString Shell::tempFolder() const
{
    return QDir::tempPath();
}

QString Shell::programFilePath() const
{
    return QCoreApplication::applicationFilePath();
}

QString Shell::programFolder() const
{
    return QFileInfo(programFilePath()).absolutePath();
}

QString Shell::currentFolder() const
{
    return QDir::currentPath();
}

QString Shell::windowsCommandLine(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted.append(QLatin1Char('"') + argument + QLatin1Char('"'));
    return quoted.join(QLatin1Char(' '));
}

#ifdef Q_OS_WIN

QString Shell::programVersion(const QString &path) const
{
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    // A size of 0 means the file has no version resource or could not be read.
    if (size == 0)
        return {};
    QByteArray data(static_cast<qsizetype>(size), '\0');
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return {};
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    // The root block "\" yields the fixed file information.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &length) || !info)
        return {};
    // Major and minor are the high and low words of dwFileVersionMS: 0x00010003 gives 1.3.
    return QStringLiteral("%1.%2")
        .arg(HIWORD(info->dwFileVersionMS))
        .arg(LOWORD(info->dwFileVersionMS));
}

bool Shell::startElevated(const QString &program, const QStringList &arguments)
{
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring parameters = windowsCommandLine(arguments).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"runas", file.c_str(),
        arguments.isEmpty() ? nullptr : parameters.c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecute reports success with a value above 32; 32 or less means it failed or the player
    // refused.
    return result > 32;
}

QString Shell::elevationHelper() const
{
    // Windows needs no helper: the runas verb does the elevation.
    return {};
}

#else

QString Shell::programVersion(const QString &path) const
{
    if (!QFileInfo(path).isFile())
        return {};
    QProcess process;
    process.setProgram(path);
    process.setArguments({ QStringLiteral("--version") });
    // Output and error streams are merged, so a version printed on either is found.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start();
    // Closing input means a program that reads it sees end of file instead of waiting.
    process.closeWriteChannel();
    // The wait runs events between checks, so the editor keeps responding for up to
    // kVersionQueryLimit.
    const bool ended = Wait::until([&] { return process.state() == QProcess::NotRunning; },
        std::chrono::duration_cast<std::chrono::milliseconds>(kVersionQueryLimit));
    if (!ended) {
        // On timeout the process is killed and given a second to end.
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    // Takes the first digits-dot-digits anywhere in the output: "tool 2.10.4" gives 2.10.
    static const QRegularExpression version(QStringLiteral("(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match
        = version.match(QString::fromLocal8Bit(process.readAllStandardOutput()));
    if (!match.hasMatch())
        return {};
    return match.captured(1) + QLatin1Char('.') + match.captured(2);
}

bool Shell::startElevated(const QString &program, const QStringList &arguments)
{
    // pkexec reports a refusal only when it ends, long after this returns; what can be known
    // here is whether the program is there to be started at all.
    const QFileInfo file(program);
    // Only an existing executable file is started; this is all that can be checked before it runs.
    if (!file.isFile() || !file.isExecutable())
        return false;
    const QString helper = elevationHelper();
    // Without pkexec the program runs with the editor's rights; with it, pkexec gets the absolute
    // path and then the arguments.
    if (helper.isEmpty())
        return QProcess::startDetached(file.absoluteFilePath(), arguments);
    return QProcess::startDetached(helper, QStringList { file.absoluteFilePath() } + arguments);
}

QString Shell::elevationHelper() const
{
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

#endif

void Shell::endEditor()
{
    QCoreApplication::quit();
}

void Shell::restartEditor()
{
    // The new copy is started detached first, so it keeps running after this editor's event loop
    // returns.
    QProcess::startDetached(programFilePath(), {});
    endEditor();
}

namespace {

// What a short program prints, or nothing when it fails or takes longer than two seconds.
QString outputOf(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Blocks for up to two seconds; a timed-out process is killed and counts as no output.
    if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    // A non-zero exit code counts as failure too, so a file unknown to dpkg gives an empty string.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

} // namespace

Shell::UpdateKind Shell::updateKind() const
{
#ifdef Q_OS_WIN
    return UpdateKind::UpdaterProgram;
#else
    // dpkg-query -S names the package that installed a file: "brumo-editor: /usr/bin/...".
    const QString owner = outputOf(QStringLiteral("dpkg-query"),
        { QStringLiteral("-S"), QFileInfo(programFilePath()).canonicalFilePath() });
    // Only output that begins with the package name and ": " gives Package; failure or any other
    // owner gives BuildFolder.
    return owner.startsWith(QLatin1String("brumo-editor: ")) ? UpdateKind::Package
                                                              : UpdateKind::BuildFolder;
#endif
}

bool Shell::isAdministrator() const
{
#ifdef Q_OS_WIN
    // On Windows this reports false without asking the system.
    return false;
#else
    // An effective user id of 0 is root.
    return ::geteuid() == 0;
#endif
}

QStringList Shell::packageInstallCommand(const QString &packageFile) const
{
    // The -y flag makes apt-get assume yes to its questions, so it runs without prompting.
    return { QStringLiteral("apt-get"), QStringLiteral("install"), QStringLiteral("-y"),
        packageFile };
}

QString Shell::packageArchitecture() const
{
    // Trimmed output of dpkg, such as "amd64", or empty when dpkg fails.
    return outputOf(QStringLiteral("dpkg"), { QStringLiteral("--print-architecture") });
}
