#pragma once

#include "platform/Shell.h"

// The real desktop: addresses open in the player's default browser.
class DesktopShell : public Shell
{
public:
    bool openUrl(const QUrl &url) override;
};
