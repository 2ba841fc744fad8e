#pragma once

#include <QString>
#include <QUrl>

// The desktop shell as the editor needs it: the player's Documents folder, the temporary
// folder, opening an address in the browser. Tests give a folder of their own and record the
// addresses instead of opening them.
class Shell
{
public:
    virtual ~Shell() = default;

    virtual QString documentsFolder() const;
    virtual QString tempFolder() const;
    // Opens the address in the default browser; false when the desktop refused.
    virtual bool openUrl(const QUrl &url) = 0;
};
