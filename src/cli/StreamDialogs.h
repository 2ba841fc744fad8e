#pragma once

#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"

#include <cstdio>

// Dialogs for a program without windows: every message goes to a stream (standard error) as
// "brumo-cli: text", every question is answered Yes (the command itself is the player's yes)
// and file dialogs are cancelled. Progress is a bar on the stream when it is a terminal, and
// otherwise only its text, once.
class StreamDialogs : public Dialogs {
public:
    // bar: draw progress bars; by default when the stream is a terminal.
    explicit StreamDialogs(std::FILE *stream);
    StreamDialogs(std::FILE *stream, bool bar) : m_stream(stream), m_bar(bar) { }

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
    class Bar;
    std::FILE *m_stream;
    bool m_bar;
    bool m_spoke = false;
    Bar *m_shownBar = nullptr; // the bar on the stream's last line, if any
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
