#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class ConsoleLog;
class Dialogs;
class ResourceLines;

// Reads the carried text resources (the effect list, the algorithm images) into ResourceLines.
// Resources are found by name without regard to case, whatever their file extension:
// "octave" finds OCTAVE, "Brumo_MK3_0013" finds BRUMO_MK3_0013.hex.
class ResourceLoader {
public:
    // Where the carried effect list and algorithm images are compiled in.
    static const char *const kCarriedFolder;
    static const char *const kEffectListName;

    // Texts of the log and of the player's messages.
    static const char *const kLogEffectIndex;
    static const char *const kLogSelectedEffect;
    static const char *const kLogResourceName;
    static const char *const kLogFileContent;
    static const char *const kErrorLoadingResource;
    // How much of an image's first line the log shows: 128 bytes as hex digits.
    static constexpr int kLoggedContentChars = 256;

    enum class LoadResult {
        Loaded,
        NotFound, // no resource has the name: the asking operation should end here
        Unreadable // found but could not be read: reported to the player, the caller may go on
    };
    struct Outcome {
        LoadResult result = LoadResult::Loaded;
        QString error; // what was shown to the player; empty when loaded
        bool loaded() const { return result == LoadResult::Loaded; }
    };

    // Looks names up in the given folders, in order; tests hand in a folder of their own.
    ResourceLoader(ResourceLines &lines, Dialogs &dialogs,
        const QStringList &folders = { QString::fromLatin1(kCarriedFolder) });

    // The path of the resource with that name, or an empty text when there is none.
    QString findResource(const QString &name) const;

    // Replaces ResourceLines with the resource's lines. On any failure the player is told,
    // ResourceLines keeps what it held and the outcome says which failure it was.
    Outcome LoadTextResource(const QString &name);

    // Loads the image of the effect at a 0-based index of the effect list, logging each step.
    // Ends before the content line when the resource is missing.
    Outcome GetResourceFile(int index, const QString &effectName, ConsoleLog &log);

    // The resource name of an effect: space and "-" become "_", "+" becomes "plus", "X"
    // becomes "mult" (case decides: "x" stays).
    static QString ResourceNameFromEffectName(const QString &effectName);
    // The algorithm version an effect name ends in ("Brumo MK3 0013" -> 13): the digits after
    // the last space; nothing when they are not a decimal number.
    static std::optional<int> algorithmVersionFromEffectName(const QString &effectName);
    // Splits 8-bit text at CR LF, LF or CR; a line end at the very end adds no empty line.
    static QStringList splitLines(const QByteArray &text);

    ResourceLines &resourceLines() { return m_lines; }

private:
    const QHash<QString, QString> &index() const;

    ResourceLines &m_lines;
    Dialogs &m_dialogs;
    QStringList m_folders;
    // Lower-case name -> path; built on first use because the carried set never changes.
    mutable std::optional<QHash<QString, QString>> m_index;
};
