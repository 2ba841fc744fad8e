#pragma once

#include "platform/Dialogs.h"

class ConsoleLog;

// Shows dialogs through another Dialogs and writes every message to the log as well, so the
// debug console keeps what the player was told after the message box is gone.
class LoggingDialogs : public Dialogs {
public:
    LoggingDialogs(Dialogs &shown, ConsoleLog &log) : m_shown(shown), m_log(log) { }

    void message(const QString &text) override;
    Answer confirm(const QString &text) override { return m_shown.confirm(text); }
    QString openFileName(
        const QString &title, const QString &filter, const QString &folder) override
    {
        return m_shown.openFileName(title, filter, folder);
    }
    QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix,
        const QString &folder) override
    {
        return m_shown.saveFileName(title, filter, defaultSuffix, folder);
    }
    std::unique_ptr<Progress> progress(const QString &text) override
    {
        return m_shown.progress(text);
    }

private:
    Dialogs &m_shown;
    ConsoleLog &m_log;
};
