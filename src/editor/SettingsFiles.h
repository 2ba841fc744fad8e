#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The settings folder under the player's Documents folder and its one-value text files. Each
// file holds its value as its whole text (UTF-8, no byte-order mark, no line end) and values
// compare exactly: "YES" followed by a line end is neither "YES" nor "NO".
class SettingsFiles
{
public:
    static const QString ProductFolderName; // "Brumo MK3"
    static const QString MakerFolderName;   // "KELVA"
    static const QString ShowMessageVersionFile;
    static const QString ReportUsbErrorsFile;
    static const QString InstrumentFile;
    static const QString StyleFile;

    explicit SettingsFiles(const QString &documentsFolder);

    QString makerFolder() const;
    QString productFolder() const;

    // Creates the maker and product folders when missing; returns the messages to show for
    // the ones that could not be made ("Error creating folder: ..." and so on).
    QStringList ensureFolders() const;

    // The whole text of a file in the product folder; when the file is missing it is created
    // holding the default, and the default is returned.
    QString readSetting(const QString &fileName, const QString &defaultText) const;
    bool settingExists(const QString &fileName) const;
    // Replaces the file's content with text; false, with the reason in error, when it could
    // not be written (the old content then stays).
    bool writeSetting(const QString &fileName, const QString &text, QString *error = nullptr) const;

    // A YES/NO setting, read as readSetting does with "YES" as the default: exactly "YES" is
    // true, exactly "NO" false, and any other text (or a file that cannot be read) gives
    // otherwise, the value's initial state.
    bool readYesNo(const QString &fileName, bool otherwise) const;
    // Writes "YES" or "NO"; returns what to tell the player when it could not be written
    // (saveFailure), or an empty text.
    QString writeYesNo(const QString &fileName, bool value) const;

    // What to tell the player when a file in the product folder could not be written:
    // "Error saving file: ", its path and the reason.
    QString saveFailure(const QString &fileName, const QString &reason) const;

    // Settings files hold a word or a number; more than this is not a settings file.
    static constexpr qint64 kMaxFileBytes = 4096;

    // The bytes of a settings file, or nothing when the path is not a regular file (a FIFO
    // would wait for a writer forever, a device may never end), cannot be read, or holds more
    // than kMaxFileBytes.
    static std::optional<QByteArray> readBytes(const QString &path);
    // A file's whole text: a byte-order mark decides the encoding, otherwise UTF-8, and text
    // that is not valid UTF-8 is read as 8-bit Latin-1. A missing file gives a null string.
    static QString readText(const QString &path);
    // Anything readBytes refuses gives a null string, as an unreadable file does.
    // Writes text as UTF-8 without byte-order mark, replacing the file.
    static bool writeText(const QString &path, const QString &text, QString *error = nullptr);

private:
    QString m_documents;
};
