/*
 * Converts a preset between its nineteen words and the text on disk: format builds the text, parse
 * checks and decodes it, and read and write add the file handling around them. read refuses
 * anything that is not a plain, small file before parse sees a byte. parse refuses the whole file
 * at its first bad line, asking WordRules about each word's value. A Parsed is usable only when ok
 * is set.
 */
#include "presets/PresetFile.h"

#include "fx/WordRules.h"
#include "platform/SafeSave.h"

#include <QFile>
#include <QFileInfo>

#include <cctype>

namespace PresetFile {

// Label k goes before word k in the load log, so the list must keep the words' order in the file.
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
    // Exactly eight characters, so toUInt in parse never sees more than 32 bits; a line with
    // spaces or a "0x" prefix fails here.
    if (line.size() != 8)
        return false;
    for (char c : line) {
        // The cast to unsigned char keeps bytes above 127 within the range std::isxdigit accepts.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

QByteArray format(const Words &words)
{
    QByteArray text = kBom;
    // The result is 3 + 19 × 8 + 18 = 173 bytes: the mark, nineteen words and a CR between each
    // pair but none after the last. The word 0x4000 becomes "00004000".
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
    // CR LF goes first: turning each CR into LF first would split every CR LF into two breaks with
    // an empty line between them.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QList<QByteArray> lines = text.split('\n');
    // Only trailing empty lines go; an empty line in the middle still counts and then fails
    // isHexWord.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // line breaks at the end hold no word
    if (lines.size() != kWords) {
        const qsizetype count = lines.size();
        result.error = QStringLiteral("it holds %1 lines; a preset holds %2 lines of eight "
                                      "hexadecimal digits.")
                           .arg(count)
                           .arg(kWords);
        return result;
    }
    // On failure, words and fields keep what the lines before the bad one gave, so callers must
    // check ok.
    for (int k = 0; k < kWords; ++k) {
        const QByteArray &line = lines.at(k);
        if (!isHexWord(line)) {
            result.error = QStringLiteral("line %1 is not eight hexadecimal digits.").arg(k + 1);
            return result;
        }
        const quint32 word = line.toUInt(nullptr, 16);
        // Only words the controls could send reach the pedal: one bad word refuses the file.
        if (const QString why = WordRules::problem(k, word); !why.isEmpty()) {
            result.error = QStringLiteral("line %1 holds %2, %3.")
                               .arg(k + 1)
                               .arg(QString::fromLatin1(line.toUpper()), why);
            return result;
        }
        // fields keeps the line's own case; the error text above shows it upper-cased.
        result.fields.append(QString::fromLatin1(line));
        result.words[std::size_t(k)] = word;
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
    return SafeSave::write(path, format(words), error);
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
    // Reading one byte past the limit catches a file that grew after the size check above.
    const QByteArray content = file.read(kMaxFileBytes + 1);
    if (content.size() > kMaxFileBytes) {
        result.error = QStringLiteral("it is far longer than a preset.");
        return result;
    }
    return parse(content);
}

QString ReverseHexBytes(const QString &text)
{
    // "12345678" gives "78563412". A shorter text loses the missing pairs: "1234" gives "3412".
    return text.mid(6, 2) + text.mid(4, 2) + text.mid(2, 2) + text.mid(0, 2);
}

} // namespace PresetFile
