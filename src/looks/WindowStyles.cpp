#include "looks/WindowStyles.h"

#include "platform/SafeSave.h"

#include "editor/SettingsFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

WindowStyles::WindowStyles(const QString &styleFolder) : m_styleFolder(styleFolder)
{
}

QString WindowStyles::styleName(int number)
{
    return QStringLiteral("Style_") + QString::number(number);
}

QStringList WindowStyles::availableStyles() const
{
    QStringList names;
    const QStringList files
        = QDir(m_styleFolder).entryList({ QStringLiteral("*.qss") }, QDir::Files, QDir::Name);
    for (const QString &file : files)
        names << file.chopped(4);
    return names;
}

QString WindowStyles::findStyle(const QString &name) const
{
    if (name.isEmpty())
        return {};
    // Resource names are matched without regard to case, so "Style_3" finds STYLE_3.qss.
    const QStringList names = availableStyles();
    for (const QString &candidate : names) {
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return QDir(m_styleFolder).filePath(candidate + QStringLiteral(".qss"));
    }
    return {};
}

bool WindowStyles::applyStyle(const QString &name) const
{
    const QString path = findStyle(name);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString sheet = QString::fromUtf8(file.readAll());
    // Setting the application's sheet restyles every open window and every one created later.
    qApp->setStyleSheet(sheet);
    return true;
}

bool WindowStyles::parseStyleNumber(const QByteArray &fileContent, int *number)
{
    QString text;
    const auto encoding = QStringConverter::encodingForData(fileContent);
    if (encoding) {
        QStringDecoder decoder(*encoding);
        text = decoder(fileContent);
    } else {
        text = QString::fromUtf8(fileContent);
    }
    if (text.startsWith(QChar(QChar::ByteOrderMark)))
        text.remove(0, 1);

    // Only an optional sign and digits: no blanks, no line end.
    static const QRegularExpression plainInteger(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!plainInteger.match(text).hasMatch())
        return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return false;
    *number = value;
    return true;
}

bool WindowStyles::applySavedStyle(const QString &makerFolder, int *applied) const
{
    const QString path = QDir(makerFolder).filePath(QString::fromLatin1(kSettingsFileName));
    // A file that cannot be read (or is no regular file) or holds no plain number must not
    // stop start-up: style 0 is the sound fallback.
    const std::optional<QByteArray> content = SettingsFiles::readBytes(path);
    int number = 0;
    if (!content || !parseStyleNumber(*content, &number))
        number = 0;
    const bool done = applyStyle(styleName(number));
    if (applied)
        *applied = done ? number : -1;
    return done;
}

bool WindowStyles::chooseStyle(
    int index, const QString &makerFolder, bool *applied, QString *writeError) const
{
    const bool done = applyStyle(styleName(index));
    if (applied)
        *applied = done;

    // Written on every choice, even when the same style is chosen again: UTF-8, no byte-order
    // mark, no line end, content replaced.
    const bool written
        = SafeSave::write(QDir(makerFolder).filePath(QString::fromLatin1(kSettingsFileName)),
            QByteArray::number(index), writeError);
    return done && written;
}
