/*
 * Keeps one-value text settings in a product folder nested in a maker folder under the Documents
 * folder given at construction. Each call builds its path afresh from m_documents. readSetting
 * creates a missing file holding its default before returning it, readYesNo and writeYesNo map YES
 * and NO onto that, and every write goes through SafeSave as UTF-8. Reading goes through readText
 * over readBytes, which refuses anything but a regular file of at most kMaxFileBytes before the
 * text is decoded.
 */
#include "editor/SettingsFiles.h"

#include "platform/SafeSave.h"
#include "presets/PresetFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

const QString SettingsFiles::ProductFolderName = QStringLiteral("Brumo MK3");
const QString SettingsFiles::MakerFolderName = QStringLiteral("KELVA");
const QString SettingsFiles::ShowMessageVersionFile = QStringLiteral("ShowMessageVersionAtStartup.txt");
const QString SettingsFiles::ReportUsbErrorsFile = QStringLiteral("ReportUSBErrors.txt");
const QString SettingsFiles::InstrumentFile = QStringLiteral("Instrument.txt");
const QString SettingsFiles::StyleFile = QStringLiteral("style.txt");

SettingsFiles::SettingsFiles(const QString &documentsFolder) : m_documents(documentsFolder) {}

QString SettingsFiles::makerFolder() const
{
    return QDir(m_documents).filePath(MakerFolderName);
}

QString SettingsFiles::productFolder() const
{
    return QDir(makerFolder()).filePath(ProductFolderName);
}

// Returns an empty text on success, otherwise the reason; the isDir check turns a path that is not
// a folder afterwards into a message even when create_directories reported no error.
static QString makeFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), error);
    if (error)
        return QString::fromStdString(error.message());
    if (!QFileInfo(path).isDir())
        return QStringLiteral("%1 is not a folder").arg(path);
    return {};
}

QStringList SettingsFiles::ensureFolders() const
{
    QStringList messages;
    if (const QString error = makeFolder(makerFolder()); !error.isEmpty())
        messages.append(QStringLiteral("Error creating folder: ") + error);
    // The product folder is tried even when the maker folder failed, so up to two messages come
    // back.
    if (const QString error = makeFolder(productFolder()); !error.isEmpty())
        messages.append(QStringLiteral("Error creating subfolder: ") + error);
    return messages;
}

QString SettingsFiles::readSetting(const QString &fileName, const QString &defaultText) const
{
    const QString path = QDir(productFolder()).filePath(fileName);
    if (!QFileInfo::exists(path)) {
        // A failed write is not reported: the default is still returned, and the next read tries
        // again to create the file.
        writeText(path, defaultText);
        return defaultText;
    }
    return readText(path);
}

bool SettingsFiles::settingExists(const QString &fileName) const
{
    return QFileInfo::exists(QDir(productFolder()).filePath(fileName));
}

bool SettingsFiles::writeSetting(const QString &fileName, const QString &text, QString *error) const
{
    return writeText(QDir(productFolder()).filePath(fileName), text, error);
}

bool SettingsFiles::readYesNo(const QString &fileName, bool otherwise) const
{
    // A missing file reads as YES and so gives true whatever otherwise is; only other text in an
    // existing file, or a file readText refuses, gives otherwise.
    const QString text = readSetting(fileName, QStringLiteral("YES"));
    if (text == QLatin1String("YES"))
        return true;
    if (text == QLatin1String("NO"))
        return false;
    return otherwise;
}

QString SettingsFiles::writeYesNo(const QString &fileName, bool value) const
{
    QString error;
    if (writeSetting(fileName, value ? QStringLiteral("YES") : QStringLiteral("NO"), &error))
        return {};
    return saveFailure(fileName, error);
}

QString SettingsFiles::saveFailure(const QString &fileName, const QString &reason) const
{
    return PresetFile::kSaveError
        + QDir::toNativeSeparators(QDir(productFolder()).filePath(fileName)) + QStringLiteral(": ")
        + reason;
}

std::optional<QByteArray> SettingsFiles::readBytes(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit keeps a file of exactly 4096 bytes apart from a longer one
    // without reading the rest.
    QByteArray data = file.read(kMaxFileBytes + 1);
    if (data.size() > kMaxFileBytes)
        return std::nullopt;
    return data;
}

QString SettingsFiles::readText(const QString &path)
{
    const std::optional<QByteArray> bytes = readBytes(path);
    if (!bytes)
        return {};
    const QByteArray &data = *bytes;
    // A byte-order mark found at the start decides the encoding.
    if (const auto bom = QStringConverter::encodingForData(data); bom) {
        QStringDecoder decoder(*bom); // drops the byte-order mark
        return decoder(data);
    }
    // Stateless decoding lets hasError judge this buffer alone; a single invalid sequence makes
    // the whole file read as Latin-1.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(data);
    if (utf8.hasError())
        return QString::fromLatin1(data);
    // An empty file decodes to a null string; returning an empty, non-null one keeps it apart from
    // the null string given for a missing or refused file.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

bool SettingsFiles::writeText(const QString &path, const QString &text, QString *error)
{
    return SafeSave::write(path, text.toUtf8(), error);
}
