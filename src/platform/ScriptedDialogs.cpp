#include "platform/ScriptedDialogs.h"

#include "platform/Wait.h"

void ScriptedDialogs::message(const QString &text)
{
    m_messages.append(text);
    stayOpen(text);
}

Dialogs::Answer ScriptedDialogs::confirm(const QString &text)
{
    m_questions.append(text);
    stayOpen(text);
    return m_answers.isEmpty() ? m_defaultAnswer : m_answers.takeFirst();
}

void ScriptedDialogs::stayOpen(const QString &text)
{
    if (onShown)
        onShown(text);
    if (m_openTime.count() > 0)
        Wait::pause(m_openTime);
}

QString ScriptedDialogs::openFileName(const QString &, const QString &, const QString &)
{
    // A file dialog runs events while open, as a message does.
    if (m_openTime.count() > 0)
        Wait::pause(m_openTime);
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}

QString ScriptedDialogs::saveFileName(const QString &, const QString &, const QString &,
                                      const QString &)
{
    if (m_openTime.count() > 0)
        Wait::pause(m_openTime);
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}
