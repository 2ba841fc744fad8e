#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>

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
    std::unique_ptr<Progress> progress(const QString &text) override;

    // A progress window as a test sees it: what it shows, and its Cancel button.
    class ScriptedProgress : public Progress {
    public:
        ScriptedProgress(ScriptedDialogs &dialogs, const QString &text);
        ~ScriptedProgress() override;
        void setProgress(qint64 done, qint64 total) override;
        // As a click on Cancel: runs cancelled, once (a real dialog's button does nothing more
        // once pressed).
        void cancel();

        const QString text;
        qint64 done = 0;
        qint64 total = 0;

    private:
        ScriptedDialogs &m_dialogs;
        bool m_cancelled = false;
    };
    // The progress window open now (the last one opened), or null.
    ScriptedProgress *openProgress() const
    {
        return m_openProgress.isEmpty() ? nullptr : m_openProgress.last();
    }
    // The texts of every progress window shown, in order.
    const QStringList &progressTexts() const { return m_progressTexts; }

    void queueAnswer(Answer answer) { m_answers.append(answer); }
    void queueFileName(const QString &path) { m_fileNames.append(path); }
    void setDefaultAnswer(Answer answer) { m_defaultAnswer = answer; }
    // Keeps every message and question open this long before it is answered, with events
    // running meanwhile, as a real modal box runs its own event loop: timers fire and queued
    // work runs while the player reads.
    void setOpenTime(std::chrono::milliseconds time) { m_openTime = time; }

    // Messages and questions in the order they were shown.
    const QStringList &messages() const { return m_messages; }
    const QStringList &questions() const { return m_questions; }
    // Called as each message or question is shown, before it is answered.
    std::function<void(const QString &)> onShown;
    void clear()
    {
        m_messages.clear();
        m_questions.clear();
        m_progressTexts.clear();
    }

private:
    void stayOpen(const QString &text);

    QList<Answer> m_answers;
    QStringList m_fileNames;
    Answer m_defaultAnswer = Answer::Yes;
    std::chrono::milliseconds m_openTime{0};
    QStringList m_messages;
    QStringList m_questions;
    QStringList m_progressTexts;
    QList<ScriptedProgress *> m_openProgress;
};
