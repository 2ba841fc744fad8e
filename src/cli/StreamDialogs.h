#pragma once

#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"

#include <cstdio>

// Dialogs for a program without windows: every message goes to a stream (standard error) as
// "brumo-cli: text", every question is answered Yes, file dialogs are cancelled and progress
// is not shown.
class StreamDialogs : public Dialogs {
public:
    explicit StreamDialogs(std::FILE *stream) : m_stream(stream) { }

    void message(const QString &text) override;
    Answer confirm(const QString &text) override;
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(
        const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    std::unique_ptr<Progress> progress(const QString &text) override;

    // Whether any message was shown: a caller that failed says why only when nothing did.
    bool spoke() const { return m_spoke; }

private:
    std::FILE *m_stream;
    bool m_spoke = false;
};

// The debug console's lines on a stream, or nowhere when the stream is null.
class StreamLog : public ConsoleLog {
public:
    explicit StreamLog(std::FILE *stream) : m_stream(stream) { }
    void ConsolePrint(const QString &text) override;
    void ConsoleAppend(const QString &text) override { ConsolePrint(text); }

private:
    std::FILE *m_stream;
};
