#include "platform/LoggingDialogs.h"

#include "log/ConsoleLog.h"

void LoggingDialogs::message(const QString &text)
{
    // Logged first: the line is in the console while the message is still open.
    m_log.ConsolePrint(text);
    m_shown.message(text);
}
