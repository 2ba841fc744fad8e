#include "presets/PresetFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cctype>

namespace PresetFile {

const QStringList kLoadLogLabels = {
    QStringLiteral("Dry: "),
    QStringLiteral("SubMix: "),
    QStringLiteral("Minus1oct: "),
    QStringLiteral("Minus2oct: "),
    QStringLiteral("Wave: "),
    QStringLiteral("LowPass: "),
    QStringLiteral("HighPass: "),
    QStringLiteral("FirstHarmonic: "),
    QStringLiteral("Split: "),
    QStringLiteral("Range: "),
    QStringLiteral("input_level: "),
    QStringLiteral("Wave2_Pitch: "),
    QStringLiteral("Clip: "),
    QStringLiteral("DominantNoteCut: "),
    QStringLiteral("HighNoteCut: "),
    QStringLiteral("DryHPF: "),
    QStringLiteral("Limit Range UP: "),
};

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool isHexWord(const QByteArray &line)
{
    if (line.size() != 8)
        return false;
    for (char c : line) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

QByteArray format(const Words &words)
{
    QByteArray text = kBom;
    for (int k = 0; k < kWords; ++k) {
        if (k > 0)
            text += '\r';
        text += QByteArray::number(words[std::size_t(k)], 16).rightJustified(8, '0').toUpper();
    }
    return text;
}

Parsed parse(const QByteArray &content)
{
    Parsed result;
    QByteArray text = content.startsWith(kBom) ? content.mid(kBom.size()) : content;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast(); // a final line break
    if (lines.size() != kWords || (lines.size() == 1 && lines.first().isEmpty())) {
        const qsizetype count = text.isEmpty() ? 0 : lines.size();
        result.error = QStringLiteral("it holds %1 lines; a preset holds %2 lines of eight "
                                      "hexadecimal digits.")
                           .arg(count)
                           .arg(kWords);
        return result;
    }
    for (int k = 0; k < kWords; ++k) {
        const QByteArray &line = lines.at(k);
        if (!isHexWord(line)) {
            result.error = QStringLiteral("line %1 is not eight hexadecimal digits.").arg(k + 1);
            return result;
        }
        result.fields.append(QString::fromLatin1(line));
        result.words[std::size_t(k)] = line.toUInt(nullptr, 16);
    }
    result.ok = true;
    return result;
}

QString withExtension(const QString &path)
{
    return path.endsWith(kExtension) ? path : path + kExtension;
}

bool write(const QString &path, const Words &words, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray content = format(words);
    if (file.write(content) != content.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

Parsed read(const QString &path)
{
    Parsed result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = QStringLiteral("the file does not exist.");
        return result;
    }
    // A FIFO or a device would block or never end; only a plain file can be a preset.
    if (!info.isFile()) {
        result.error = QStringLiteral("it is not a regular file.");
        return result;
    }
    if (info.size() > kMaxFileBytes) {
        result.error
            = QStringLiteral("it is %1 bytes long, far more than a preset.").arg(info.size());
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    const QByteArray content = file.read(kMaxFileBytes + 1);
    if (content.size() > kMaxFileBytes) {
        result.error = QStringLiteral("it is far longer than a preset.");
        return result;
    }
    return parse(content);
}

QString ReverseHexBytes(const QString &text)
{
    return text.mid(6, 2) + text.mid(4, 2) + text.mid(2, 2) + text.mid(0, 2);
}

} // namespace PresetFile
