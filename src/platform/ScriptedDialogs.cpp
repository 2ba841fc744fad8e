#include "platform/ScriptedDialogs.h"

void ScriptedDialogs::message(const QString &text)
{
    m_messages.append(text);
}

Dialogs::Answer ScriptedDialogs::confirm(const QString &text)
{
    m_questions.append(text);
    return m_answers.isEmpty() ? m_defaultAnswer : m_answers.takeFirst();
}

QString ScriptedDialogs::openFileName(const QString &, const QString &, const QString &)
{
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}

QString ScriptedDialogs::saveFileName(const QString &, const QString &, const QString &,
                                      const QString &)
{
    return m_fileNames.isEmpty() ? QString() : m_fileNames.takeFirst();
}
