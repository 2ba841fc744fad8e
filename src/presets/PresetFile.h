#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

// A preset file: the nineteen parameter words in status word order, one per line as eight
// upper-case hex digits, lines separated by CR, UTF-8 with byte-order mark (173 bytes). Read
// back leniently (CR, LF or CR LF, lower case, with or without the mark, a final line break),
// but a file that is not exactly nineteen such lines is refused whole.
namespace PresetFile {

inline constexpr int kWords = 19;
using Words = std::array<quint32, kWords>;
// Generous for 173 bytes with line ends doubled and padding; more is not a preset.
inline constexpr qint64 kMaxFileBytes = 4096;

inline const QString kFolderName = QStringLiteral("Preset");
inline const QString kExtension = QStringLiteral(".txt");
inline const QString kSaveTitle = QStringLiteral("Save Preset File");
inline const QString kOpenTitle = QStringLiteral("Open Preset File");
inline const QString kFilter = QStringLiteral("Preset files (*.txt)");
inline const QString kDefaultSuffix = QStringLiteral("txt");
inline const QString kSaved = QStringLiteral("File saved successfully: ");
inline const QString kLoaded = QStringLiteral("File loaded successfully: ");
inline const QString kSaveError = QStringLiteral("Error saving file: ");
inline const QString kLoadError = QStringLiteral("Error loading file: ");
// %1: the preset's path.
inline const QString kNotSent
    = QStringLiteral("The preset %1 could not reach the pedal: the pedal is no longer linked. "
                     "Link it, then load the preset again.");
// Labels of the load log, lines 1 to 17; the last two lines are not logged.
extern const QStringList kLoadLogLabels;

QByteArray format(const Words &words);

struct Parsed {
    bool ok = false;
    Words words {};
    QStringList fields; // the lines as they stand in the file
    QString error; // why the file is no preset
};
Parsed parse(const QByteArray &content);

// The name with ".txt" appended unless it already ends so (exact case).
QString withExtension(const QString &path);

// Writes the words to path through a temporary file that replaces the old one only when
// complete; false with the reason when it could not.
bool write(const QString &path, const Words &words, QString *error);
// Reads and parses a regular file of at most kMaxFileBytes.
Parsed read(const QString &path);

// The pairs of an eight-digit text in reverse order ("00400000" gives "00004000").
QString ReverseHexBytes(const QString &text);

} // namespace PresetFile
