/*
 * Opens an address with the desktop's default handler and reports whether that succeeded.
 */
#include "desktop/DesktopShell.h"

#include <QDesktopServices>

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
