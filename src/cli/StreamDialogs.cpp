#include "cli/StreamDialogs.h"

namespace {

class SilentProgress : public Dialogs::Progress {
public:
    void setProgress(qint64, qint64) override { }
};

} // namespace

void StreamDialogs::message(const QString &text)
{
    m_spoke = true;
    // The editor's messages break lines with CR LF.
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    std::fprintf(m_stream, "brumo-cli: %s\n", qPrintable(line));
    std::fflush(m_stream);
}

Dialogs::Answer StreamDialogs::confirm(const QString &text)
{
    message(text + QStringLiteral(" Yes."));
    return Answer::Yes;
}

std::unique_ptr<Dialogs::Progress> StreamDialogs::progress(const QString &text)
{
    message(text);
    return std::make_unique<SilentProgress>();
}

void StreamLog::ConsolePrint(const QString &text)
{
    if (!m_stream)
        return;
    std::fprintf(m_stream, "%s\n", qPrintable(text));
    std::fflush(m_stream);
}
