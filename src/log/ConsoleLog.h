#pragma once

#include <QString>
#include <QStringList>

// Where every area writes its log lines. The debug console implements it; tests and headless
// programs use MemoryLog.
class ConsoleLog
{
public:
    virtual ~ConsoleLog() = default;
    // Adds a line and, when auto-scroll is on, scrolls the view to the end.
    virtual void ConsolePrint(const QString &text) = 0;
    // Adds a line without moving the view.
    virtual void ConsoleAppend(const QString &text) = 0;
};

// A log kept in memory: every line in order.
class MemoryLog : public ConsoleLog
{
public:
    void ConsolePrint(const QString &text) override { m_lines.append(text); }
    void ConsoleAppend(const QString &text) override { m_lines.append(text); }

    const QStringList &lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
};
