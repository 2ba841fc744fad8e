/*
 * Holds one firmware image, loaded from the application's Qt resources or handed in as bytes, and
 * cuts it into 256-byte Write Memory chunks kept both as bytes and as uppercase hex text. setImage
 * clears the chunk tables, so SplitImageIntoChunks must run after each load before the chunks are
 * used.
 */
#include "firmware/FirmwareImage.h"

#include "log/ConsoleLog.h"

#include <QDir>
#include <QFile>

const char *const FirmwareImage::kCarriedFolder = ":/firmware/";
const QList<int> &FirmwareImage::carriedVersions()
{
    // One entry per image in firmware/sources.cmake.
    static const QList<int> versions { 5, 6, 7, 8, 9, 10, 11, 12 };
    return versions;
}

QString FirmwareImage::carriedName(int version)
{
    return QStringLiteral("Firmware_%1").arg(version);
}

bool FirmwareImage::LoadFirmwareImage(const QString &name, ConsoleLog &log)
{
    const QDir folder(QString::fromLatin1(kCarriedFolder));
    QString path;
    // Each file is compared without regard to case. When several match, the last one listed wins,
    // and no match leaves path empty.
    for (const QString &entry : folder.entryList(QDir::Files)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            path = folder.filePath(entry);
    }
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    setImage(file.readAll());
    log.ConsolePrint(QStringLiteral("Firmware num of bytes: %1").arg(FirmwareImageSize));
    return true;
}

void FirmwareImage::setImage(const QByteArray &image)
{
    bytes = image;
    FirmwareImageSize = int(image.size());
    FirmwareImageHex = QString::fromLatin1(image.toHex().toUpper());
    ChunkCount = 0;
    LastChunkBytes = 0;
    ChunkTexts.clear();
    ChunkBytes.clear();
}

void FirmwareImage::SplitImageIntoChunks(ConsoleLog &log)
{
    ChunkCount = FirmwareImageSize / kChunkSize;
    LastChunkBytes = FirmwareImageSize % kChunkSize;
    log.ConsolePrint(QStringLiteral("num of chunks: %1").arg(ChunkCount));
    log.ConsolePrint(QStringLiteral("num of bytes last chunk: %1").arg(LastChunkBytes));
    if (LastChunkBytes > 0)
        ++ChunkCount;
    ChunkTexts.clear();
    ChunkBytes.clear();
    for (int i = 0; i < ChunkCount; ++i) {
        // Only the last chunk of an image whose size is not a multiple of 256 is short: 1000 bytes
        // give three full chunks and a fourth of 232.
        const bool partial = LastChunkBytes > 0 && i == ChunkCount - 1;
        const QString text
            = FirmwareImageHex.mid(2 * kChunkSize * i, partial ? -1 : 2 * kChunkSize);
        if (partial)
            log.ConsolePrint(QStringLiteral("num of bytes last chunk: %1").arg(LastChunkBytes));
        ChunkTexts.append(text);
        ChunkBytes.append(
            bytes.mid(qsizetype(kChunkSize) * i, partial ? LastChunkBytes : kChunkSize));
        log.ConsoleAppend(QStringLiteral("chunk from string %1: ").arg(i));
        log.ConsoleAppend(text);
        log.ConsolePrint(QStringLiteral("chunk %1 size: %2").arg(i).arg(ChunkBytes.last().size()));
        log.ConsoleAppend(QString());
        log.ConsoleAppend(QString());
    }
}

std::optional<int> FirmwareImage::versionFromName(const QString &name)
{
    const int length = int(name.size());
    if (length < 10 || length > 12)
        return std::nullopt;
    bool ok = false;
    // Takes everything after the first nine characters without checking them, so "Firmware_12"
    // gives 12 and non-digits give nothing.
    const int version = name.right(length - 9).toInt(&ok, 10);
    return ok ? std::optional<int>(version) : std::nullopt;
}
