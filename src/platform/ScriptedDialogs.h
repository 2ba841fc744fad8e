#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

// Dialogs answered from a script: for tests, benchmarks and headless runs. Every text shown is
// kept in order; questions take the next queued answer, or the default when none is queued.
class ScriptedDialogs : public Dialogs
{
public:
    void message(const QString &text) override;
    Answer confirm(const QString &text) override;
    QString openFileName(const QString &title, const QString &filter,
                         const QString &folder) override;
    QString saveFileName(const QString &title, const QString &filter,
                         const QString &defaultSuffix, const QString &folder) override;

    void queueAnswer(Answer answer) { m_answers.append(answer); }
    void queueFileName(const QString &path) { m_fileNames.append(path); }
    void setDefaultAnswer(Answer answer) { m_defaultAnswer = answer; }

    // Messages and questions in the order they were shown.
    const QStringList &messages() const { return m_messages; }
    const QStringList &questions() const { return m_questions; }
    void clear()
    {
        m_messages.clear();
        m_questions.clear();
    }

private:
    QList<Answer> m_answers;
    QStringList m_fileNames;
    Answer m_defaultAnswer = Answer::Yes;
    QStringList m_messages;
    QStringList m_questions;
};
