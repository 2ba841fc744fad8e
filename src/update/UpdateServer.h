#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// How the editor reaches the maker's web server: its address and whom to trust.
struct UpdateSettings {
    // The server's https:// address, without the paths below; empty: no server, no check.
    QString server;
    // Certificates trusted besides the system's: a test trusts its own local server this way.
    QList<QSslCertificate> extraTrustedCertificates;
    // How long a request may go without the server sending anything (see WebClient).
    std::chrono::milliseconds silenceLimit { std::chrono::seconds(20) };
    // The updater program is a few megabytes; far more is no updater.
    static constexpr qint64 kMaxDownloadBytes = 256 * 1024 * 1024;
    // The longest download taken; a test makes it smaller.
    qint64 maxDownloadBytes = kMaxDownloadBytes;
    // The public keys a downloaded program must be signed with (ReleaseSignature::makerKeys()
    // when empty); a test signs with its own.
    QList<QByteArray> releaseKeys;
};

// The maker's web server and the addresses of its four update pages.
class UpdateServer {
public:
    static const QString kEnvironmentVariable; // BRUMO_UPDATE_SERVER
    // The built-in address; empty until the maker's server address is known.
    static const QString kBuiltInAddress;

    static const QString kEditorVersionPath; // "/download/brumo-editor-version.php"
    static const QString kWhatsNewPath; // "/download/update/whatsnew.html"
    static const QString kUpdaterVersionPath; // "/download/update/Brumo_Win_Updater_Version.php"
    static const QString kUpdaterPath; // "/download/update/Brumo_Win_Updater.exe"
    // The newest Debian package's path below kPackageFolder, as one line of text
    // ("linux/brumo-editor_1.17-1_amd64.deb"); the package and its signature are there.
    static const QString kPackageNamePath; // "/download/update/linux/package.txt"
    static const QString kPackageFolder; // "/download/update/"

    // The address to use: the command line's, else the environment's, else the built-in one.
    static QString choose(
        const std::optional<QString> &commandLine, const std::optional<QString> &environment);

    explicit UpdateServer(const QString &address);

    // Whether there is a server to ask: a valid https:// address.
    bool configured() const { return m_problem.isEmpty(); }
    // Why there is none, as the log says it ("No update server configured" and the cause).
    const QString &problem() const { return m_problem; }
    // The full address of one of the paths above.
    QUrl url(const QString &path) const;

private:
    QUrl m_base;
    QString m_problem;
};
