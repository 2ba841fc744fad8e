/*
 * Prints the dialog side of a program without windows on a stdio stream. m_shownBar records which
 * Bar last drew on the stream's current line. Before printing, message() makes that bar end its
 * line, and a bar's destructor does the same, so text never continues a half-drawn bar. A Bar
 * holds a reference to its StreamDialogs, which must outlive it. StreamLog prints console lines
 * plainly, without the prefix.
 */
#include "cli/StreamDialogs.h"

#include <unistd.h>

namespace {

// Used when bars are off. progress() has already printed the text once, so updates print nothing.
class SilentProgress : public Dialogs::Progress {
public:
    void setProgress(qint64, qint64) override { }
};

} // namespace

// "label [#########           ]  45%", redrawn in place when the percentage changes.
class StreamDialogs::Bar : public Dialogs::Progress {
public:
    // Number of characters between the brackets.
    static constexpr int kWidth = 30;

    Bar(StreamDialogs &dialogs, const QString &label) : m_dialogs(dialogs), m_label(label) { }
    ~Bar() override
    {
        // Only the bar that owns the current line ends it. A bar that was never drawn, or that
        // already gave up the line, prints nothing.
        if (m_dialogs.m_shownBar == this) {
            std::fputc('\n', m_dialogs.m_stream);
            std::fflush(m_dialogs.m_stream);
            m_dialogs.m_shownBar = nullptr;
        }
    }
    void setProgress(qint64 done, qint64 total) override
    {
        // For example, done 45 of 100 gives 45, and 300 of 200 is clamped to 100. A total of 0 or
        // less gives 0.
        const int percent = total > 0 ? int(std::clamp<qint64>(done * 100 / total, 0, 100)) : 0;
        // The redraw is skipped only while this bar still holds the line. After a message has
        // taken it, the same percentage is drawn again on a fresh line. m_percent starts at -1, so
        // the first call always draws.
        if (m_dialogs.m_shownBar == this && percent == m_percent)
            return;
        m_percent = percent;
        // Integer division: 45% gives 45 * 30 / 100 = 13 '#' characters and 17 spaces.
        const int filled = percent * kWidth / 100;
        // The leading \r returns to the line start, so each draw overwrites the last. The fixed
        // bar width keeps every draw the same length.
        std::fprintf(m_dialogs.m_stream, "\r%s [%s%s] %3d%%", qPrintable(m_label),
            QByteArray(filled, '#').constData(), QByteArray(kWidth - filled, ' ').constData(),
            percent);
        std::fflush(m_dialogs.m_stream);
        m_dialogs.m_shownBar = this;
    }
    // A message is about to take the line: the bar ends its own first.
    void yieldLine()
    {
        // Ends the bar's line without redrawing it. The bar draws again on a new line at its next
        // setProgress.
        std::fputc('\n', m_dialogs.m_stream);
        m_dialogs.m_shownBar = nullptr;
    }

private:
    StreamDialogs &m_dialogs;
    QString m_label;
    int m_percent = -1;
};

// Bars are on exactly when the stream's descriptor is a terminal.
StreamDialogs::StreamDialogs(std::FILE *stream) : StreamDialogs(stream, isatty(fileno(stream)))
{
}

void StreamDialogs::message(const QString &text)
{
    // Set before printing, so confirm() and the text of a bar-less progress() also count as having
    // spoken.
    m_spoke = true;
    if (m_shownBar)
        m_shownBar->yieldLine();
    // The editor's messages break lines with CR LF.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Only the first line of a multi-line message gets the prefix.
    std::fprintf(m_stream, "brumo-cli: %s\n", qPrintable(line));
    std::fflush(m_stream);
}

Dialogs::Answer StreamDialogs::confirm(const QString &text)
{
    // Prints the question with " Yes." appended and always returns Yes.
    message(text + QStringLiteral(" Yes."));
    return Answer::Yes;
}

std::unique_ptr<Dialogs::Progress> StreamDialogs::progress(const QString &text)
{
    // With bars on, nothing is printed until the first setProgress. Without bars, the text is
    // printed once as a message.
    if (m_bar)
        return std::make_unique<Bar>(*this, text);
    message(text);
    return std::make_unique<SilentProgress>();
}

void StreamLog::ConsolePrint(const QString &text)
{
    // A null stream discards every line, which is how logging is switched off.
    if (!m_stream)
        return;
    std::fprintf(m_stream, "%s\n", qPrintable(text));
    std::fflush(m_stream);
}
