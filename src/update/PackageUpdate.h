#pragma once

#include "platform/Dialogs.h"
#include "update/WebClient.h"

#include <QPointer>
#include <QProcess>
#include <QString>

#include <memory>

class ConsoleLog;
class Shell;
class UpdateServer;

// Update Now on Linux. From the installed Debian package: downloads the newest package the
// server names, with its signature, checks that it is the maker's and that it is this program
// at the offered version, installs it with apt-get through pkexec (or tells the player the
// command), then offers to restart. From a build folder: only says where the new version is.
// Everything runs while the event loop does.
class PackageUpdate {
public:
    PackageUpdate(WebClient &web, const UpdateServer &server, QList<QByteArray> releaseKeys,
        Shell &shell, Dialogs &dialogs, ConsoleLog &log);
    ~PackageUpdate();

    // Asks first; version is the one the version check offered ("1.17").
    void start(const QString &version);
    bool running() const { return m_running; }
    // Ends the update without a word. An installation under way is waited for (two minutes at
    // most, then left to finish on its own), not broken off: a package half installed is worse
    // than a late close.
    void stop();

    // The package file of the last download (in a folder of its own), for the tests.
    const QString &packageFile() const { return m_file; }

private:
    void named(const WebClient::Reply &reply);
    void signatureCame(const WebClient::Reply &reply);
    void downloaded(const WebClient::Reply &reply);
    // Empty when the file holds brumo-editor at the offered version for this computer.
    QString checkPackage() const;
    void install();
    void installed(int exitCode, QProcess::ExitStatus status);
    void finish();

    WebClient &m_web;
    const UpdateServer &m_server;
    QList<QByteArray> m_releaseKeys;
    Shell &m_shell;
    Dialogs &m_dialogs;
    ConsoleLog &m_log;
    bool m_running = false;
    QString m_version;
    QString m_name; // "brumo-editor_1.17-1_amd64.deb"
    QString m_path; // its path below the package folder
    QString m_file; // where it was downloaded
    QByteArray m_signature;
    QPointer<WebTransfer> m_transfer;
    std::unique_ptr<Dialogs::Progress> m_progress;
    std::unique_ptr<QProcess> m_install;
    bool m_elevated = false; // the installation runs through pkexec
};
