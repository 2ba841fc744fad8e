/*
 * Opens an address through Qt's desktop services, with the desktop's default handler.
 */
#include "platform/DesktopShell.h"

#include <QDesktopServices>

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
