#pragma once

#include <QString>
#include <QStringList>

// The one list of text lines that the resource loader fills: the effect list after start-up,
// the selected effect's algorithm image afterwards. One instance, created in main() and handed
// to the loader, the effect settings window and the upload.
class ResourceLines {
public:
    const QStringList &lines() const { return m_lines; }
    // Line i, or an empty text when there is no such line.
    QString line(int i) const { return m_lines.value(i); }
    int count() const { return int(m_lines.size()); }
    bool isEmpty() const { return m_lines.isEmpty(); }

    // Each load replaces the whole list.
    void replace(const QStringList &lines) { m_lines = lines; }

private:
    QStringList m_lines;
};
