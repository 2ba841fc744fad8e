/*
 * Records every dialog's text in order and answers from queues. Questions take the next queued
 * answer or the default, and file dialogs take the next queued name or an empty string, which
 * means cancelled. Messages, questions and file dialogs can stay open for the set time with events
 * running. Progress handles add themselves to a list when made and remove themselves when
 * destroyed, so openProgress returns the newest one still alive.
 */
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
    // onShown runs before the pause, so a test sees the text while the box is still open.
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

std::unique_ptr<Dialogs::Progress> ScriptedDialogs::progress(const QString &text)
{
    m_progressTexts.append(text);
    return std::make_unique<ScriptedProgress>(*this, text);
}

ScriptedDialogs::ScriptedProgress::ScriptedProgress(ScriptedDialogs &dialogs, const QString &text)
    : text(text), m_dialogs(dialogs)
{
    // Held in the dialogs' list until destruction, so the ScriptedDialogs must outlive every
    // handle it hands out.
    m_dialogs.m_openProgress.append(this);
}

ScriptedDialogs::ScriptedProgress::~ScriptedProgress()
{
    m_dialogs.m_openProgress.removeOne(this);
}

void ScriptedDialogs::ScriptedProgress::setProgress(qint64 doneNow, qint64 totalNow)
{
    done = doneNow;
    total = totalNow;
}

void ScriptedDialogs::ScriptedProgress::cancel()
{
    // A second Cancel does nothing, so cancelled runs at most once.
    if (m_cancelled)
        return;
    m_cancelled = true;
    // The handler may destroy this window, and with it the handler.
    const std::function<void()> report = cancelled;
    if (report)
        report();
}
