/*
 * Turns the chosen address into a base URL once, and builds each page's address by appending a
 * path to it; a refused address leaves a problem text instead, which makes configured() false and
 * url() return an empty URL.
 */
#include "update/UpdateServer.h"

#include "update/UpdateTexts.h"

const QString UpdateServer::kEnvironmentVariable = QStringLiteral("BRUMO_UPDATE_SERVER");
const QString UpdateServer::kBuiltInAddress;
const QString UpdateServer::kEditorVersionPath
    = QStringLiteral("/download/brumo-editor-version.php");
const QString UpdateServer::kWhatsNewPath = QStringLiteral("/download/update/whatsnew.html");
const QString UpdateServer::kUpdaterVersionPath
    = QStringLiteral("/download/update/Brumo_Win_Updater_Version.php");
const QString UpdateServer::kUpdaterPath = QStringLiteral("/download/update/Brumo_Win_Updater.exe");
const QString UpdateServer::kPackageNamePath = QStringLiteral("/download/update/linux/package.txt");
const QString UpdateServer::kPackageFolder = QStringLiteral("/download/update/");

QString UpdateServer::choose(
    const std::optional<QString> &commandLine, const std::optional<QString> &environment)
{
    // The command line wins over the environment even when its value is empty, and the constructor
    // then refuses that empty address.
    if (commandLine)
        return *commandLine;
    if (environment)
        return *environment;
    return kBuiltInAddress;
}

UpdateServer::UpdateServer(const QString &address)
{
    const QString text = address.trimmed();
    if (text.isEmpty()) {
        m_problem = UpdateTexts::kNoUpdateServer;
        return;
    }
    // StrictMode makes an address with characters QUrl would otherwise repair invalid rather than
    // quietly changed.
    const QUrl url(text, QUrl::StrictMode);
    // The updater runs with administrator rights: it only ever comes over a verified HTTPS
    // connection from the one server named here.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()
        || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        m_problem = UpdateTexts::kNoUpdateServer
            + QStringLiteral(" (\"%1\" is not an https:// address)").arg(text);
        return;
    }
    m_base = url;
}

QUrl UpdateServer::url(const QString &path) const
{
    if (!configured())
        return {};
    QUrl url = m_base;
    QString basePath = m_base.path();
    // Trailing slashes are dropped because every path begins with one: a base path of /app/ with
    // kWhatsNewPath gives /app/download/update/whatsnew.html.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}
