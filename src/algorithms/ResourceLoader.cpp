/*
 * Finds carried text resources by name without regard to case and loads them into the shared
 * ResourceLines. A map from lower-case names to paths is built from the folders on first lookup
 * and then kept. LoadTextResource looks a name up, reads the whole file, splits it into lines and
 * replaces ResourceLines. On failure it shows a message through Dialogs and returns an Outcome,
 * leaving the lines as they were. Static helpers derive resource names and algorithm versions from
 * effect names.
 */
#include "algorithms/ResourceLoader.h"

#include "algorithms/ResourceLines.h"
#include "log/ConsoleLog.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

const char *const ResourceLoader::kCarriedFolder = ":/algorithms";
const char *const ResourceLoader::kEffectListName = "octave";

const char *const ResourceLoader::kLogEffectIndex = "efx index :";
const char *const ResourceLoader::kLogSelectedEffect = "selected effect name: ";
const char *const ResourceLoader::kLogResourceName = "resource name: ";
const char *const ResourceLoader::kLogFileContent = "filecontent (first 128 bytes): ";
const char *const ResourceLoader::kErrorLoadingResource = "Error loading resource: ";

ResourceLoader::ResourceLoader(ResourceLines &lines, Dialogs &dialogs, const QStringList &folders)
    : m_lines(lines), m_dialogs(dialogs), m_folders(folders)
{
}

const QHash<QString, QString> &ResourceLoader::index() const
{
    // Built once per loader. Files added to the folders later are not seen.
    if (!m_index) {
        QHash<QString, QString> byName;
        // A key already present is never replaced, so earlier folders win, and within a folder the
        // name that sorts first wins.
        for (const QString &folder : m_folders) {
            const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo &file : files) {
                // The full file name first, so "a.hex" stays reachable beside a file "a".
                for (const QString &key : { file.fileName(), file.completeBaseName() }) {
                    // "Brumo.hex" gives the keys "brumo.hex" and "brumo". An empty key is skipped;
                    // completeBaseName of ".hex" is empty.
                    if (!key.isEmpty() && !byName.contains(key.toLower()))
                        byName.insert(key.toLower(), file.filePath());
                }
            }
        }
        m_index = byName;
    }
    return *m_index;
}

QString ResourceLoader::findResource(const QString &name) const
{
    // A name with no entry gives an empty QString.
    return index().value(name.toLower());
}

ResourceLoader::Outcome ResourceLoader::LoadTextResource(const QString &name)
{
    const QString path = findResource(name);
    if (path.isEmpty()) {
        const Outcome outcome { LoadResult::NotFound,
            QStringLiteral("Resource %1 not found").arg(name) };
        m_dialogs.message(outcome.error);
        return outcome;
    }

    QFile file(path);
    QByteArray content;
    // An open failure and a read error share the Unreadable path, and errorString supplies the
    // system's reason.
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        content = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        const Outcome outcome { LoadResult::Unreadable,
            QString::fromLatin1(kErrorLoadingResource) + file.errorString() };
        m_dialogs.message(outcome.error);
        return outcome;
    }

    // The lines are replaced only after a full successful read, so any failure leaves the previous
    // lines untouched.
    m_lines.replace(splitLines(content));
    return {};
}

ResourceLoader::Outcome ResourceLoader::GetResourceFile(
    int index, const QString &effectName, ConsoleLog &log)
{
    log.ConsolePrint(QString::fromLatin1(kLogEffectIndex) + QString::number(index));
    log.ConsolePrint(QString::fromLatin1(kLogSelectedEffect) + effectName);
    const QString name = ResourceNameFromEffectName(effectName);
    log.ConsolePrint(QString::fromLatin1(kLogResourceName) + name);

    const Outcome outcome = LoadTextResource(name);
    // Only NotFound ends here. After Unreadable, the logged content line is the first line of the
    // lines still held from before.
    if (outcome.result == LoadResult::NotFound)
        return outcome;
    log.ConsolePrint(
        QString::fromLatin1(kLogFileContent) + m_lines.line(0).left(kLoggedContentChars));
    return outcome;
}

QString ResourceLoader::ResourceNameFromEffectName(const QString &effectName)
{
    QString name = effectName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    // "Fuzz X+" becomes "Fuzz_X+", then "Fuzz_Xplus", then "Fuzz_multplus". Because "+" is
    // replaced before "X", the inserted "plus" is not touched.
    name.replace(QLatin1Char('+'), QLatin1String("plus"));
    name.replace(QLatin1Char('X'), QLatin1String("mult"), Qt::CaseSensitive);
    return name;
}

std::optional<int> ResourceLoader::algorithmVersionFromEffectName(const QString &effectName)
{
    // With no space, lastIndexOf gives -1 and the whole name is parsed. "Brumo MK3 0013" yields
    // "0013", which is 13.
    const QString digits = effectName.mid(effectName.lastIndexOf(QLatin1Char(' ')) + 1);
    bool ok = false;
    // An empty tail or a non-number such as "MK3" fails, which gives nullopt.
    const int version = digits.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return version;
}

QStringList ResourceLoader::splitLines(const QByteArray &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(QString::fromLatin1(text.mid(start, i - start)));
        // CR LF counts as one break, while CR followed by CR counts as two: "a\r\n\nb" gives "a",
        // "", "b".
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // Adds the last piece when it has no line end after it.
    if (start < text.size())
        lines.append(QString::fromLatin1(text.mid(start)));
    return lines;
}
