/*
 * Tests the firmware upgrade path at three depths: the simulated bootloader fed raw bytes through
 * Part, the bridge and its line settings, and a full FirmwareUpgrade run over the UsbTransport and
 * MessageExchange that Line builds. Part clears its output before each exchange, so every say()
 * returns only the answer to the bytes just given. Line leaves the pedal synchronised in its
 * bootloader with short client limits and an empty write record, so each test sees only the
 * upgrade's own writes. Faults are injected through PedalFaults, and onChunk callbacks change the
 * line, pull the cable or request a stop between two chunks.
 */
#include "log/ConsoleLog.h"
#include "firmware/BootloaderClient.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/FirmwareUpgrade.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/ScriptedDialogs.h"
#include "sim/SimulatedBootloader.h"
#include "sim/SimulatedPedal.h"

#include <QtTest>

#include <cstring>

using namespace std::chrono_literals;

namespace {

using Step = BootloaderFault::Step;
using Kind = BootloaderFault::Kind;

// Keeps the low eight bits of each integer, so protocol bytes such as 0xFF or a computed n - 1 can
// be listed without char casts.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// Reads four bytes at offset at as a little-endian word; the caller must ensure at + 4 lies within
// b. Copying through memcpy avoids an unaligned read from the array's storage.
quint32 littleEndian32(const QByteArray &b, int at)
{
    quint32 v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return qFromLittleEndian(v);
}

// The simulated bootloader on its own: bytes in, answers out.
struct Part {
    SimulatedBootloader loader;
    QByteArray out;
    Part()
    {
        // Every byte the loader emits is appended to out; the second argument is ignored.
        loader.send = [this](const QByteArray &b, qint64) { out.append(b); };
        // send is in place before start() is called, so the loader has somewhere to put any byte
        // it emits from then on.
        loader.start();
    }
    // Feeds the bytes one at a time, as a serial line delivers them, and passes garbled with every
    // byte. Because out is cleared first, the result holds only the answers to this input, never
    // leftovers from an earlier exchange.
    QByteArray say(const QByteArray &in, bool garbled = false)
    {
        out.clear();
        for (const char c : in)
            loader.receive(quint8(c), garbled);
        return out;
    }
    // Encodes an address as the loader reads it: four bytes, most significant first, then
    // AddressChecksum. For 0x0801FC00 that is 08 01 FC 00 and F5, which is the XOR of the four
    // bytes, as partAnswersItsCommands checks.
    static QByteArray address(quint32 a)
    {
        QByteArray b = bytes(
            { int(a >> 24) & 0xFF, int(a >> 16) & 0xFF, int(a >> 8) & 0xFF, int(a) & 0xFF });
        b.append(char(BootloaderClient::AddressChecksum(a)));
        return b;
    }
    // Frames a data block: the byte count less one, the data, and a checksum that XORs the count
    // byte with every data byte. A 256-byte block gets count byte 0xFF; for the count to fit one
    // byte the data must hold 1 to 256 bytes.
    static QByteArray block(const QByteArray &data)
    {
        QByteArray b(1, char(data.size() - 1));
        quint8 sum = quint8(data.size() - 1);
        for (const char c : data)
            sum ^= quint8(c);
        b.append(data);
        b.append(char(sum));
        return b;
    }
    // Write command 0x31 with its complement 0xCE, the address, then the framed data. A full
    // success answers three acknowledgements, one per stage.
    QByteArray write(quint32 a, const QByteArray &data)
    {
        return say(bytes({ 0x31, 0xCE }) + address(a) + block(data));
    }
    // Read command 0x11 with complement 0xEE, the address, then n - 1 and its complement 0xFF ^ (n
    // - 1), so n runs from 1 to 256. A successful read answers three acknowledgements followed by
    // the n bytes.
    QByteArray read(quint32 a, int n)
    {
        return say(bytes({ 0x11, 0xEE }) + address(a) + bytes({ n - 1, 0xFF ^ (n - 1) }));
    }
};

// A bridge that records every write before handing it to the simulated pedal.
class RecordingBridge : public SimulatedBridge {
public:
    // One entry per write() call, in call order, so tests can check how the client splits its
    // messages and not only which bytes went out.
    QList<QByteArray> writes;
    FtStatus write(FtHandle handle, const char *buffer, quint32 count, quint32 &written) override
    {
        // Recorded before forwarding, so a write the simulated bridge then fails still appears in
        // the list.
        writes.append(QByteArray(buffer, count));
        return SimulatedBridge::write(handle, buffer, count, written);
    }
};

// The transport and exchange over a simulated pedal that waits in its bootloader, synchronised.
struct Line {
    RecordingBridge bridge;
    ScriptedDialogs dialogs;
    MemoryLog log;
    // Members are built in declaration order, so the bridge, dialogs and log exist before the
    // transport, exchange and upgrade that are given references to them.
    UsbTransport transport { bridge, dialogs };
    MessageExchange exchange { transport, log, dialogs };
    FirmwareUpgrade upgrade { transport, exchange, log, dialogs };

    // firmware is the version the pedal reports before it enters its bootloader; the upgrade tests
    // start from the default 9 and install 12.
    explicit Line(int firmware = 9)
    {
        bridge.pedal().setFirmwareVersion(firmware);
        bridge.pedal().enterBootloader();
        // These steps take the editor's way into the bootloader: open the device, switch the
        // exchange into upgrade mode, load and apply the bootloader line settings, send the sync
        // byte 0x7F and read its one-byte answer. Without them the upgrade would start against an
        // unsynchronised part.
        transport.Open_USB_Device_By_Serial_Number(
            QString::fromLatin1(SimulatedBridge::kSerialNumber));
        exchange.setFirmwareUpgradeMode(true);
        exchange.LoadLineSettings(MessageExchange::BootloaderLine);
        transport.SetFTDeviceBaudRate();
        transport.SetFTDeviceDataCharacteristics();
        transport.WriteBytes(QByteArray(1, '\x7F'));
        transport.GetFTDeviceQueueStatus();
        transport.ReadFTDevice(1);
        // Short limits: the faults below make the client wait them out many times.
        BootloaderClient::Limits limits;
        limits.command = 100ms;
        limits.chunkWrite = 100ms;
        limits.globalErase = 200ms;
        limits.resyncTurn = 5ms;
        upgrade.client().setLimits(limits);
        // Cleared last, so the sync byte is left out and writes[0] is the upgrade's own first
        // write.
        bridge.writes.clear();
    }
    // The part's whole flash; offset 0 is address 0x08000000, so address 0x08000100 is offset
    // 0x100.
    QByteArray flash() { return bridge.pedal().bootloader().flash(); }
};

// Page indices 0 to 127, every page a global or mass erase must clear; erases checks each as 1024
// bytes.
QList<int> allPages()
{
    QList<int> pages;
    for (int page = 0; page < 128; ++page)
        pages.append(page);
    return pages;
}

// The firmware bytes the pedal simulation carries for a version, used as the expected flash
// content after an upgrade.
QByteArray carried(int version)
{
    return SimulatedPedal::carriedFirmware(version);
}

} // namespace

// Each private slot is one test; a slot with the _data suffix fills the table its partner reads
// with QFETCH, and each row runs the test once.
class TestBootloader : public QObject {
    Q_OBJECT

private slots:
    void carriedImages_data();
    void carriedImages();
    void chunking_data();
    void chunking();
    void versionFromName_data();
    void versionFromName();

    void partAnswersItsCommands();
    void flashTakesNoSecondWrite();
    void erases_data();
    void erases();
    void goStartsOnlyAValidImage();
    void wrongParityIsGarbled();

    void upgradeWritesTheImageByteForByte();
    void writesAreGroupedAsTheFirmwareExpects();
    void aNackAfterTheEraseIsRetried();
    void faults_data();
    void faults();
    void wrongParityMidWrite();
    void cablePulledMidWrite();
    void stopEndsBetweenChunks();
};

// Columns are the version, the image size in bytes and the chunk count, which is the size divided
// by 256 and rounded up: for version 5, 53840 / 256 is about 210.3, so 211 chunks.
void TestBootloader::carriedImages_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("chunks");
    const int table[][3]
        = { { 5, 53840, 211 }, { 6, 53640, 210 }, { 7, 53700, 210 }, { 8, 50720, 199 },
              { 9, 51152, 200 }, { 10, 51472, 202 }, { 11, 52376, 205 }, { 12, 53136, 208 } };
    for (const auto &row : table)
        QTest::addRow("FIRMWARE_%d", row[0]) << row[0] << row[1] << row[2];
}

// Loads each carried image by name, then checks its size, the first log line, the chunk count and
// the first two words of its vector table.
void TestBootloader::carriedImages()
{
    QFETCH(int, version);
    QFETCH(int, size);
    QFETCH(int, chunks);
    MemoryLog log;
    FirmwareImage image;
    // Names are found without regard to case, as the combo items name them.
    QVERIFY(image.LoadFirmwareImage(QStringLiteral("Firmware_%1").arg(version), log));
    QCOMPARE(image.FirmwareImageSize, size);
    // value(0) yields an empty string when nothing was logged, so the check fails cleanly instead
    // of reading past the list.
    QCOMPARE(log.lines().value(0), QStringLiteral("Firmware num of bytes: %1").arg(size));
    image.SplitImageIntoChunks(log);
    QCOMPARE(image.ChunkCount, chunks);
    // The first word must be exactly 0x20005000; the second must be odd and point inside the flash
    // the image itself occupies.
    QCOMPARE(littleEndian32(image.bytes, 0), 0x20005000u);
    const quint32 reset = littleEndian32(image.bytes, 4);
    QVERIFY(reset & 1);
    QVERIFY(
        reset > FirmwareImage::kFlashStart && reset < FirmwareImage::kFlashStart + quint32(size));
}

void TestBootloader::chunking_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("lastBytes");
    QTest::addColumn<int>("firstChecksum");
    // Firmware 12 holds 53136 bytes: 207 full chunks take 52992 of them, leaving a last chunk of
    // 144 bytes, and 208 chunks in all.
    QTest::newRow("firmware 12") << carried(12) << 208 << 144 << 0x29;
    QByteArray twoChunks(512, '\0');
    for (int i = 0; i < 512; ++i)
        twoChunks[i] = char(i * 7);
    // The expected checksum of the first chunk starts from 0xFF and XORs in each of its 256 bytes,
    // the value DataChecksum must give for chunk 0.
    quint8 sum = 0xFF;
    for (int i = 0; i < 256; ++i)
        sum ^= quint8(twoChunks.at(i));
    QTest::newRow("512 bytes") << twoChunks << 2 << 256 << int(sum);
}

void TestBootloader::chunking()
{
    QFETCH(QByteArray, image);
    QFETCH(int, chunks);
    QFETCH(int, lastBytes);
    QFETCH(int, firstChecksum);
    Line line;
    // A Line is used only for its client's image and checksum; no upgrade is run.
    BootloaderClient &client = line.upgrade.client();
    client.image.setImage(image);
    client.image.SplitImageIntoChunks(line.log);
    QCOMPARE(client.image.ChunkCount, chunks);
    QCOMPARE(client.image.ChunkBytes.last().size(), lastBytes);
    // ChunkTexts hold two characters per byte, so the last text is twice the last chunk's byte
    // count.
    QCOMPARE(client.image.ChunkTexts.last().size(), 2 * lastBytes);
    QCOMPARE(client.DataChecksum(0, 0xFF), quint8(firstChecksum));
    // Chunk k starts at 0x08000000 + 256 * k; for firmware 12 the last, chunk 207, starts at
    // 0x0800CF00.
    QCOMPARE(FirmwareImage::chunkAddress(chunks - 1), 0x08000000u + 256u * (chunks - 1));
    // Joined back together the chunks give the image again, so nothing is dropped, padded or
    // reordered.
    QCOMPARE(client.image.ChunkBytes.join(), image);
}

void TestBootloader::versionFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("version");
    // Only one to three digits after the underscore name a version; a missing number or one of
    // four digits gives none, shown as -1.
    QTest::newRow("one digit") << "Firmware_5" << 5;
    QTest::newRow("two digits") << "Firmware_12" << 12;
    QTest::newRow("three digits") << "Firmware_123" << 123;
    QTest::newRow("too short") << "Firmware" << -1;
    QTest::newRow("too long") << "Firmware_1234" << -1;
}

void TestBootloader::versionFromName()
{
    QFETCH(QString, name);
    QFETCH(int, version);
    // value_or(-1) turns an empty optional into the -1 the table expects.
    QCOMPARE(FirmwareImage::versionFromName(name).value_or(-1), version);
}

void TestBootloader::partAnswersItsCommands()
{
    // Drives the bootloader command by command. In these answers 0x79 acknowledges and 0x1F
    // refuses, and each command byte travels with its complement, as 0x00 with 0xFF.
    Part part;
    QCOMPARE(part.say(bytes({ 0x00, 0xFF })), QByteArray()); // deaf before the sync byte
    // After 0x7F the part answers one acknowledgement and begins taking commands.
    QCOMPARE(part.say("\x7F"), bytes({ 0x79 }));
    QCOMPARE(part.say(bytes({ 0x00, 0xFF })),
        bytes({ 0x79, 7, 0x22, 0x00, 0x01, 0x02, 0x11, 0x21, 0x31, 0x43, 0x79 }));
    QCOMPARE(part.say(bytes({ 0x01, 0xFE })), bytes({ 0x79, 0x22, 0x00, 0x00, 0x79 }));
    QCOMPARE(part.say(bytes({ 0x02, 0xFD })), bytes({ 0x79, 0x01, 0x04, 0x10, 0x79 }));
    // A wrong complement and an unknown command are refused; the part waits for the next.
    QCOMPARE(part.say(bytes({ 0x31, 0xCD })), bytes({ 0x1F }));
    // left(0) adds no bytes, so only 0x05 0xFA is sent: a correctly complemented command the part
    // does not know.
    QCOMPARE(part.say(bytes({ 0x01, 0xFE }).left(0) + bytes({ 0x05, 0xFA })), bytes({ 0x1F }));
    // Address blocks with a wrong checksum or outside flash and RAM are refused.
    QCOMPARE(part.say(bytes({ 0x31, 0xCE, 0x08, 0x00, 0x00, 0x00, 0x09 })), bytes({ 0x79, 0x1F }));
    // 0x08020000 is the first address past 128 pages of 1 KiB, so it lies outside flash and is
    // refused after the command's acknowledgement.
    QCOMPARE(part.say(bytes({ 0x31, 0xCE }) + Part::address(0x08020000)), bytes({ 0x79, 0x1F }));
    QCOMPARE(Part::address(0x0801FC00), bytes({ 0x08, 0x01, 0xFC, 0x00, 0xF5 }));
    QCOMPARE(Part::address(0x08000000), bytes({ 0x08, 0x00, 0x00, 0x00, 0x08 }));

    // A good write is acknowledged three times: command, address and data.
    QCOMPARE(part.write(0x08000100, "abcd"), bytes({ 0x79, 0x79, 0x79 }));
    QCOMPARE(part.read(0x08000100, 4), bytes({ 0x79, 0x79, 0x79 }) + "abcd");
    // Offset 0x100 holds address 0x08000100; the byte after the four written stays 0xFF, still
    // erased.
    QCOMPARE(part.loader.flash().mid(0x100, 5), QByteArray("abcd\xFF"));
    // A data block whose checksum fails writes nothing.
    QByteArray bad = Part::block("wxyz");
    // Flipping the lowest bit of the checksum is enough for the block to fail its check.
    bad[bad.size() - 1] = char(bad.back() ^ 1);
    QCOMPARE(part.say(bytes({ 0x31, 0xCE }) + Part::address(0x08000200) + bad),
        bytes({ 0x79, 0x79, 0x1F }));
    QCOMPARE(part.loader.flash().mid(0x200, 4), QByteArray(4, char(0xFF)));
    // Read Memory with a wrong length complement is refused.
    QCOMPARE(part.say(bytes({ 0x11, 0xEE }) + Part::address(0x08000100) + bytes({ 3, 3 })),
        bytes({ 0x79, 0x79, 0x1F }));
}

void TestBootloader::flashTakesNoSecondWrite()
{
    Part part;
    part.say("\x7F");
    // Flash is written only over erased bytes, while RAM takes any write.
    QCOMPARE(part.write(0x08000000, "\x01\x02\x03\x04"), bytes({ 0x79, 0x79, 0x79 }));
    // Not even the same bytes again: the flash must be erased first.
    QCOMPARE(part.write(0x08000000, "\x01\x02\x03\x04"), bytes({ 0x79, 0x79, 0x1F }));
    // Offsets 2 and 3 already hold 03 04, so the whole block is refused and offsets 4 and 5 keep
    // 0xFF instead of taking AA BB.
    QCOMPARE(part.write(0x08000002, "\xFF\xFF\xAA\xBB"), bytes({ 0x79, 0x79, 0x1F }));
    QCOMPARE(part.loader.flash().left(6), QByteArray("\x01\x02\x03\x04\xFF\xFF", 6));
    // RAM takes any write.
    QCOMPARE(part.write(0x20000000, "ram!"), bytes({ 0x79, 0x79, 0x79 }));
    QCOMPARE(part.write(0x20000000, "RAM!"), bytes({ 0x79, 0x79, 0x79 }));
    QCOMPARE(part.read(0x20000000, 4).mid(3), QByteArray("RAM!"));
}

void TestBootloader::erases_data()
{
    // Each row is an erase request sent after the sync byte, the expected answer and the pages
    // that must end up erased.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<int>>("erasedPages");
    QTest::newRow("global") << bytes({ 0x43, 0xBC, 0xFF, 0x00 }) << bytes({ 0x79, 0x79 })
                            << allPages();
    QTest::newRow("global, bad checksum")
        << bytes({ 0x43, 0xBC, 0xFF, 0xFF }) << bytes({ 0x79, 0x1F }) << QList<int> {};
    // In a page list the first byte is the count less one and the last an XOR checksum: 01 00 02
    // 03 names two pages, 0 and 2, and 0x01 ^ 0x00 ^ 0x02 is 0x03.
    QTest::newRow("page list") << bytes({ 0x43, 0xBC, 0x01, 0x00, 0x02, 0x03 })
                               << bytes({ 0x79, 0x79 }) << QList<int> { 0, 2 };
    // 00 01 00 names one page, page 1, but its checksum should be 0x01, so nothing is erased.
    QTest::newRow("page list, bad checksum")
        << bytes({ 0x43, 0xBC, 0x00, 0x01, 0x00 }) << bytes({ 0x79, 0x1F }) << QList<int> {};
    QTest::newRow("extended mass")
        << bytes({ 0x44, 0xBB, 0xFF, 0xFF, 0x00 }) << bytes({ 0x79, 0x79 }) << allPages();
    // The extended form uses two-byte values: count less one 0x0001, pages 0x0001 and 0x007F, and
    // checksum 0x7F, the XOR of all six bytes.
    QTest::newRow("extended pages")
        << bytes({ 0x44, 0xBB, 0x00, 0x01, 0x00, 0x01, 0x00, 0x7F, 0x7F }) << bytes({ 0x79, 0x79 })
        << QList<int> { 1, 127 };
}

void TestBootloader::erases()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QFETCH(QList<int>, erasedPages);
    Part part;
    // Every flash byte starts as 0x11, so a page reads all 0xFF only if the request erased it.
    part.loader.program(QByteArray(SimulatedBootloader::kFlashSize, '\x11'), 12);
    part.say("\x7F");
    QCOMPARE(part.say(request), answer);
    for (int page = 0; page < 128; ++page) {
        const QByteArray content = part.loader.flash().mid(page * 1024, 1024);
        const bool erased = content.count(char(0xFF)) == content.size();
        // The page number is the failure message, naming the page that is wrong.
        QVERIFY2(erased == erasedPages.contains(page), qPrintable(QString::number(page)));
    }
}

void TestBootloader::goStartsOnlyAValidImage()
{
    SimulatedPedal pedal;
    pedal.setFirmwareVersion(9);
    pedal.enterBootloader();
    pedal.receive("\x7F");
    pedal.receive(bytes({ 0x43, 0xBC, 0xFF, 0x00 }));
    // An erased flash has no vector table: Go is acknowledged, the part stays.
    pedal.receive(bytes({ 0x21, 0xDE }) + Part::address(0x08000000));
    // Five acknowledgements: the sync, the erase command and its FF 00 argument, then the Go
    // command and its address; Go on a blank flash starts nothing.
    QCOMPARE(pedal.takeOutgoing(), bytes({ 0x79, 0x79, 0x79, 0x79, 0x79 }));
    QCOMPARE(pedal.mode(), SimulatedPedal::Mode::Bootloader);

    const QByteArray image = carried(11);
    // The image goes in 256-byte blocks; the last block is shorter when the size is not a multiple
    // of 256.
    for (int at = 0; at < image.size(); at += 256)
        pedal.receive(bytes({ 0x31, 0xCE }) + Part::address(0x08000000 + at)
            + Part::block(image.mid(at, 256)));
    // The version record is eight bytes with the version in the last, written at 0x0801FC00, flash
    // offset 0x1FC00.
    QByteArray record(8, '\0');
    record[7] = 11;
    pedal.receive(bytes({ 0x31, 0xCE }) + Part::address(0x0801FC00) + Part::block(record));
    // Drops the acknowledgements of all those writes, so the next check sees only Go's answer.
    pedal.takeOutgoing();
    pedal.receive(bytes({ 0x21, 0xDE }) + Part::address(0x08000000));
    // Two acknowledgements, for command and address, and the pedal has left its bootloader running
    // the version named in the record.
    QCOMPARE(pedal.takeOutgoing(), bytes({ 0x79, 0x79 }));
    QCOMPARE(pedal.mode(), SimulatedPedal::Mode::Normal);
    QCOMPARE(pedal.firmwareVersion(), 11);
    QCOMPARE(pedal.bootloader().flash().left(image.size()), image);
}

// Talks to the bridge directly: the sync byte is heard only when the line is set to parity setting
// 2.
void TestBootloader::wrongParityIsGarbled()
{
    SimulatedBridge bridge;
    bridge.pedal().enterBootloader();
    FtHandle handle = 0;
    QCOMPARE(bridge.openBySerialNumber(SimulatedBridge::kSerialNumber, handle), FT_OK);
    bridge.setBaudRate(handle, 115200);
    quint32 n = 0;
    char answer[8] = {};
    bridge.setDataCharacteristics(handle, 8, 0, 0);
    bridge.write(handle, "\x7F", 1, n);
    bridge.queueStatus(handle, n);
    // With parity setting 0 the sync byte got no answer and the part stays unsynchronised.
    QCOMPARE(n, 0u);
    QVERIFY(!bridge.pedal().bootloader().synchronised());
    bridge.setDataCharacteristics(handle, 8, 0, 2);
    bridge.write(handle, "\x7F", 1, n);
    bridge.read(handle, answer, 8, n);
    QCOMPARE(QByteArray(answer, int(n)), bytes({ 0x79 }));
    // Synchronised, a command at no parity arrives garbled and is refused.
    bridge.setDataCharacteristics(handle, 8, 0, 0);
    bridge.write(handle, "\x00\xFF", 2, n);
    bridge.read(handle, answer, 8, n);
    QCOMPARE(QByteArray(answer, int(n)), bytes({ 0x1F }));
}

void TestBootloader::upgradeWritesTheImageByteForByte()
{
    // A fault-free run; afterwards the pedal runs version 12, the line is back to parity 0, error
    // reporting is on and the exchange is no longer busy.
    Line line;
    QCOMPARE(line.upgrade.run(QStringLiteral("Firmware_12"), 12, true),
        FirmwareUpgrade::Outcome::Completed);
    const QByteArray image = carried(12);
    QCOMPARE(line.flash().left(image.size()), image);
    // The version record: seven zero bytes, then the version.
    QCOMPARE(line.flash().mid(0x1FC00, 8), bytes({ 0, 0, 0, 0, 0, 0, 0, 12 }));
    QCOMPARE(line.dialogs.messages(), QStringList { FirmwareTexts::kComplete });
    QCOMPARE(line.bridge.pedal().mode(), SimulatedPedal::Mode::Normal);
    QCOMPARE(line.bridge.pedal().firmwareVersion(), 12);
    QCOMPARE(line.bridge.lineSettings().parity, quint8(0));
    QVERIFY(line.transport.reportsErrors());
    QVERIFY(!line.exchange.isBusy());
    const QStringList &log = line.log.lines();
    QVERIFY(log.contains(QStringLiteral("num of chunks: 207")));
    QVERIFY(log.contains(QStringLiteral("num of bytes last chunk: 144")));
    // Address and count byte of the last chunk, 0x0800CF00 and 0x8F for 144 bytes; 0x29 is
    // firmware 12's first-chunk checksum from chunking_data.
    QVERIFY(log.contains(QStringLiteral("Address: 0800CF00")));
    QVERIFY(log.contains(QStringLiteral("N_byte: 8F")));
    QVERIFY(log.contains(QStringLiteral("data checksum: 29")));
    QVERIFY(log.contains(QStringLiteral("SEND GO COMMAND")));
    // No refusal at all was logged during the run.
    QVERIFY(log.contains(QStringLiteral("NOT ACK")) == false);
}

void TestBootloader::writesAreGroupedAsTheFirmwareExpects()
{
    Line line;
    QCOMPARE(line.upgrade.run(QStringLiteral("Firmware_12"), 12, false),
        FirmwareUpgrade::Outcome::Completed);
    const QList<QByteArray> &w = line.bridge.writes;
    // Erase: two writes of two bytes.
    QCOMPARE(w.mid(0, 2), (QList<QByteArray> { bytes({ 0x43, 0xBC }), bytes({ 0xFF, 0x00 }) }));
    // First chunk: command bytes alone, the address block whole, N-1, the data, the checksum.
    QCOMPARE(w.mid(2, 3),
        (QList<QByteArray> {
            bytes({ 0x31 }), bytes({ 0xCE }), bytes({ 0x08, 0x00, 0x00, 0x00, 0x08 }) }));
    // 0xFF is the count byte of a full 256-byte chunk.
    QCOMPARE(w.at(5), bytes({ 0xFF }));
    QCOMPARE(w.at(6), carried(12).left(256));
    QCOMPARE(w.at(7), bytes({ 0x29 }));
    // The last chunk, then the version record a byte a write, then Go.
    const int perChunk = 6;
    // The two erase writes plus 207 chunks of six writes put the last chunk, index 207, at write
    // 1244.
    const int last = 2 + 207 * perChunk;
    // Its address checksum 0xC7 is 08 ^ 00 ^ CF ^ 00.
    QCOMPARE(w.at(last + 2), bytes({ 0x08, 0x00, 0xCF, 0x00, 0xC7 }));
    QCOMPARE(w.at(last + 3), bytes({ 0x8F }));
    QCOMPARE(w.at(last + 4).size(), 144);
    const int record = last + perChunk;
    QCOMPARE(w.at(record + 2), bytes({ 0x08, 0x01, 0xFC, 0x00, 0xF5 }));
    QList<QByteArray> tenSingles;
    // 0x07 counts eight bytes less one, then seven zeros and 12, then checksum 0x0B, which is 0x07
    // ^ 0x0C.
    for (const int b : { 0x07, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x0B })
        tenSingles.append(bytes({ b }));
    QCOMPARE(w.mid(record + 3, 10), tenSingles);
    QList<QByteArray> go { bytes({ 0x21 }), bytes({ 0xDE }) };
    for (const int b : { 0x08, 0x00, 0x00, 0x00, 0x08 })
        go.append(bytes({ b }));
    // The Go command and its address, one byte a write, are the run's last writes.
    QCOMPARE(w.mid(record + 13), go);
}

void TestBootloader::aNackAfterTheEraseIsRetried()
{
    Line line;
    PedalFaults faults;
    // The erase request is refused on its first occurrence only (skip 0, times 1); the run must
    // still complete.
    faults.bootloader = { Step::EraseRequest, Kind::Nack, 0, 1 };
    line.bridge.pedal().setFaults(faults);
    QCOMPARE(line.upgrade.run(QStringLiteral("Firmware_12"), 12, false),
        FirmwareUpgrade::Outcome::Completed);
    const QStringList &log = line.log.lines();
    const qsizetype nack = log.indexOf(QStringLiteral("NOT ACK"));
    QVERIFY(nack > 0);
    // After the refusal no further "Start Erase Command" line is logged, and writing begins only
    // after it.
    QCOMPARE(log.mid(nack + 1).count(QStringLiteral("Start Erase Command")), 0);
    QVERIFY(log.indexOf(QStringLiteral("SEND WRITE COMMAND")) > nack);
    // 53136 is the size of firmware 12, so the whole image must be in flash.
    QCOMPARE(line.flash().left(53136), carried(12));
}

void TestBootloader::faults_data()
{
    // Each row makes one bootloader step fault: skip occurrences pass untouched, then times
    // occurrences fault, -1 standing for every one after. recovers says the run must still
    // complete; otherwise named is text the single failure message must contain.
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("skip");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("recovers");
    QTest::addColumn<QString>("named");
    const struct {
        const char *name;
        Step step;
        Kind kind;
        int skip, times;
        bool recovers;
        const char *named;
    } rows[] = {
        { "erase NACK once", Step::EraseRequest, Kind::Nack, 0, 1, true, "" },
        { "erase NACK always", Step::EraseRequest, Kind::Nack, 0, -1, false, "the erase" },
        { "erase silent always", Step::EraseRequest, Kind::Silence, 0, -1, false, "the erase" },
        { "command NACK once", Step::Command, Kind::Nack, 5, 1, true, "" },
        { "command silent once", Step::Command, Kind::Silence, 5, 1, true, "" },
        { "command garbage once", Step::Command, Kind::Garbage, 5, 1, true, "" },
        { "address NACK once", Step::WriteAddress, Kind::Nack, 3, 1, true, "" },
        { "address NACK always", Step::WriteAddress, Kind::Nack, 3, -1, false, "chunk 4 of 208" },
        { "chunk NACK once", Step::WriteData, Kind::Nack, 7, 1, true, "" },
        { "chunk NACK always", Step::WriteData, Kind::Nack, 7, -1, false, "chunk 8 of 208" },
        { "chunk silent once", Step::WriteData, Kind::Silence, 7, 1, true, "" },
        { "chunk silent three times", Step::WriteData, Kind::Silence, 7, 3, true, "" },
        { "command silent always", Step::Command, Kind::Silence, 5, -1, false, "chunk 5 of 208" },
        { "chunk garbage once", Step::WriteData, Kind::Garbage, 7, 1, true, "" },
        { "address garbage always", Step::WriteAddress, Kind::Garbage, 7, -1, false,
            "chunk 8 of 208" },
        { "chunk written wrong", Step::WriteData, Kind::Corrupt, 7, 1, false,
            "chunk 8 (address 0x08000700) reads back differently" },
        { "record NACK always", Step::WriteData, Kind::Nack, 208, -1, false, "version record" },
        { "read-back silent once", Step::ReadAddress, Kind::Silence, 20, 1, true, "" },
        { "read-back NACK always", Step::ReadAddress, Kind::Nack, 20, -1, false,
            "read-back of chunk 21" },
        { "go NACK once", Step::GoAddress, Kind::Nack, 0, 1, true, "" },
    };
    // Step and kind go into the table as ints and are cast back in faults().
    for (const auto &r : rows)
        QTest::newRow(r.name) << int(r.step) << int(r.kind) << r.skip << r.times << r.recovers
                              << QString::fromLatin1(r.named);
}

void TestBootloader::faults()
{
    QFETCH(int, step);
    QFETCH(int, kind);
    QFETCH(int, skip);
    QFETCH(int, times);
    QFETCH(bool, recovers);
    QFETCH(QString, named);
    Line line;
    PedalFaults faults;
    // The ints from the table are cast back to the enums the fault takes.
    faults.bootloader = { Step(step), Kind(kind), skip, times };
    line.bridge.pedal().setFaults(faults);
    const FirmwareUpgrade::Outcome outcome
        = line.upgrade.run(QStringLiteral("Firmware_12"), 12, true);
    const QByteArray image = carried(12);
    if (recovers) {
        QCOMPARE(outcome, FirmwareUpgrade::Outcome::Completed);
        QCOMPARE(line.dialogs.messages(), QStringList { FirmwareTexts::kComplete });
        QCOMPARE(line.flash().left(image.size()), image);
        QCOMPARE(line.bridge.pedal().firmwareVersion(), 12);
        return;
    }
    QCOMPARE(outcome, FirmwareUpgrade::Outcome::Failed);
    // Never success after a failure: one message, naming the step and the way on.
    QCOMPARE(line.dialogs.messages().size(), 1);
    QVERIFY2(
        line.dialogs.messages().at(0).contains(named), qPrintable(line.dialogs.messages().at(0)));
    QVERIFY(line.dialogs.messages().at(0).endsWith(FirmwareTexts::kRunAgain));
    // No Go was sent after the failure, and the pedal is still in its bootloader, ready for
    // another attempt.
    QVERIFY(!line.log.lines().contains(QStringLiteral("SEND GO COMMAND")));
    QCOMPARE(line.bridge.pedal().mode(), SimulatedPedal::Mode::Bootloader);
    QVERIFY(line.transport.reportsErrors());
    QVERIFY(!line.exchange.isBusy());

    // The pedal heals; the same editor runs the upgrade again at once.
    line.bridge.pedal().setFaults({});
    line.dialogs.clear();
    QCOMPARE(line.upgrade.run(QStringLiteral("Firmware_12"), 12, true),
        FirmwareUpgrade::Outcome::Completed);
    QCOMPARE(line.flash().left(image.size()), image);
    QCOMPARE(line.bridge.pedal().firmwareVersion(), 12);
}

void TestBootloader::wrongParityMidWrite()
{
    Line line;
    // Something sets the line to no parity between two chunks: the part hears garbled bytes and
    // refuses them; the client sets the line again when it resynchronises.
    line.upgrade.client().onChunk = [&](int chunk) {
        // onChunk is called between chunks; at chunk 30 the line is switched to parity 0 behind
        // the client's back.
        if (chunk == 30) {
            line.transport.Parity = 0;
            line.transport.SetFTDeviceDataCharacteristics();
        }
    };
    QCOMPARE(line.upgrade.run(QStringLiteral("Firmware_12"), 12, true),
        FirmwareUpgrade::Outcome::Completed);
    // Bytes arrived with line errors, and the client logged a resynchronisation before it
    // completed.
    QVERIFY(line.bridge.lineErrorBytes() > 0);
    QVERIFY(line.log.lines().contains(QStringLiteral("resynchronising with the bootloader")));
    QCOMPARE(line.flash().left(53136), carried(12));
    QCOMPARE(line.bridge.pedal().firmwareVersion(), 12);
}

void TestBootloader::cablePulledMidWrite()
{
    Line line;
    line.upgrade.client().onChunk = [&](int chunk) {
        if (chunk == 50)
            line.bridge.unplug();
    };
    QCOMPARE(
        line.upgrade.run(QStringLiteral("Firmware_12"), 12, true), FirmwareUpgrade::Outcome::Lost);
    QVERIFY(!line.dialogs.messages().contains(FirmwareTexts::kComplete));
    QVERIFY(!line.exchange.isBusy());

    // Plugged in again, the half-written firmware has no version record: the status would
    // report 0 and ask for an upgrade. Held in its bootloader, the pedal takes the upgrade.
    line.upgrade.client().onChunk = {};
    line.bridge.plugIn();
    // Version 0: the record at 0x0801FC00 was never written.
    QCOMPARE(line.bridge.pedal().firmwareVersion(), 0);
    line.bridge.pedal().enterBootloader();
    line.transport.Open_USB_Device_By_Serial_Number(
        QString::fromLatin1(SimulatedBridge::kSerialNumber));
    line.transport.WriteBytes("\x7F"); // at the chip's power-on settings: unheard
    // Only once the bootloader line settings are applied does the next sync byte reach the part.
    line.exchange.LoadLineSettings(MessageExchange::BootloaderLine);
    line.transport.SetFTDeviceBaudRate();
    line.transport.SetFTDeviceDataCharacteristics();
    line.transport.WriteBytes("\x7F");
    line.dialogs.clear();
    QCOMPARE(line.upgrade.run(QStringLiteral("Firmware_12"), 12, true),
        FirmwareUpgrade::Outcome::Completed);
    QCOMPARE(line.bridge.pedal().firmwareVersion(), 12);
}

void TestBootloader::stopEndsBetweenChunks()
{
    Line line;
    line.upgrade.client().onChunk = [&](int chunk) {
        // requestStop is asked for from inside the chunk callback.
        if (chunk == 10)
            line.upgrade.requestStop();
    };
    QCOMPARE(line.upgrade.run(QStringLiteral("Firmware_12"), 12, false),
        FirmwareUpgrade::Outcome::Stopped);
    QCOMPARE(line.dialogs.messages(),
        QStringList { FirmwareTexts::kStopped + FirmwareTexts::kRunAgain });
    // Chunk 10 was the last written: stopped between chunks, not inside one.
    QCOMPARE(line.flash().left(11 * 256), carried(12).left(11 * 256));
    // The chunk after them is still erased.
    QCOMPARE(line.flash().mid(11 * 256, 256), QByteArray(256, char(0xFF)));
}

// Runs the tests with a core application only; the moc include supplies the meta-object code that
// Q_OBJECT needs for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBootloader)
#include "tst_bootloader.moc"
