#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ConsoleLog;

// A firmware image cut into the pieces one Write Memory command carries.
class FirmwareImage {
public:
    static constexpr int kChunkSize = 256;
    // The chunk tables hold 512 rows, 131,072 bytes.
    static constexpr int kMaxChunks = 512;
    static constexpr quint32 kFlashStart = 0x08000000;
    // The version record sits in the last page of the flash; an image may not reach it.
    static constexpr quint32 kVersionRecordAddress = 0x0801FC00;
    static constexpr int kMaxImageSize = int(kVersionRecordAddress - kFlashStart);
    static const char *const kCarriedFolder; // ":/firmware/"
    // The versions of the carried images, oldest first: the firmware window's list, and its
    // last entry the firmware every pedal must run.
    static const QList<int> &carriedVersions();
    static int latestCarriedVersion() { return carriedVersions().last(); }
    // The name a carried version goes by, "Firmware_12", as the firmware window lists it.
    static QString carriedName(int version);

    // Loads a carried image by name, found without regard to case ("Firmware_12" finds
    // FIRMWARE_12), and logs its size. False when none has the name.
    bool LoadFirmwareImage(const QString &name, ConsoleLog &log);
    // Takes an image from elsewhere (tests, the command line).
    void setImage(const QByteArray &bytes);
    // Cuts the image into chunks, logging each as the debug console shows it.
    void SplitImageIntoChunks(ConsoleLog &log);

    // Whether the image fits the chunk tables and stays clear of the version record.
    bool fits() const { return FirmwareImageSize > 0 && FirmwareImageSize <= kMaxImageSize; }
    // Where chunk i goes.
    static quint32 chunkAddress(int i) { return kFlashStart + quint32(i) * kChunkSize; }

    // The version a combo item names: the digits after "Firmware_" for names of 10 to 12
    // characters; nothing otherwise.
    static std::optional<int> versionFromName(const QString &name);

    QByteArray bytes;
    QString FirmwareImageHex;
    int FirmwareImageSize = 0;
    int ChunkCount = 0;
    int LastChunkBytes = 0;
    QStringList ChunkTexts;
    QList<QByteArray> ChunkBytes;
};
