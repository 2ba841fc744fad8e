#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's content all at once, or not at all. QSaveFile alone is not enough: with
// Qt 6.4 a write that the disk refuses (full, over quota, over the file size limit) stays in
// QSaveFile's buffer, and commit() then reports success and puts an empty file in place of the
// old one. Here every step is checked, the buffer is flushed before the commit, and on any
// failure the old file stays as it was.
namespace SafeSave {

// Writes bytes to path; false, with the system's reason in error, when any step failed.
bool write(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace SafeSave
