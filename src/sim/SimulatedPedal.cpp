#include "sim/SimulatedPedal.h"

#include <QFile>

namespace {

quint8 u8(const QByteArray &bytes, int index)
{
    return static_cast<quint8>(bytes.at(index));
}

quint16 bigEndian16(const QByteArray &bytes, int index)
{
    return static_cast<quint16>((u8(bytes, index) << 8) | u8(bytes, index + 1));
}

quint32 bigEndian32(const QByteArray &bytes, int index)
{
    return (quint32(u8(bytes, index)) << 24) | (quint32(u8(bytes, index + 1)) << 16)
        | (quint32(u8(bytes, index + 2)) << 8) | quint32(u8(bytes, index + 3));
}

quint8 toBcd(int value)
{
    return static_cast<quint8>((((value / 10) % 10) << 4) | (value % 10));
}

// -1 when the byte is not two decimal digits.
int fromBcd(quint8 byte)
{
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

// Words a freshly built pedal runs with, in status word order: plausible settings, chosen so
// that none of them equals another's default and a test can tell the words apart.
constexpr std::array<quint32, SimulatedPedal::kParameterCount> kFactoryWords {
    0x400000, // Dry
    0x3FE000, // Sub Mix
    0x600000, // -1 Oct
    0x200000, // -2 Oct
    0x400000, // Wave (on)
    12, // Low Pass, step index
    0, // High Pass, step index
    0x100000, // 1st Harmonic
    0, // Split
    11, // Range, step index
    0x5FE000, // Input Level
    0x400000, // 1st Harmonic Pitch (0 semitones)
    0x3C0000, // Wave Clip
    0, // Dominant Notes Cut
    0, // High Notes Cut
    0x080000, // Dry HPF
    0, // Limit Range UP
    0, // Noise Gate Status
    0x0E0000, // Noise Gate Threshold
};

} // namespace

const QByteArray SimulatedPedal::kUploadReply = QByteArrayLiteral("Upload complete\r\n");
const QByteArray SimulatedPedal::kUpgradeCommand = QByteArray::fromHex("9283199866386742");

const char *const SimulatedPedal::kFactoryImage = ":/algorithms/BRUMO_MK3_0013.hex";

QByteArray SimulatedPedal::factoryImage()
{
    QFile file(QString::fromLatin1(kFactoryImage));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The carried images are hexadecimal text; line ends between the digits are skipped.
    return QByteArray::fromHex(file.readAll());
}

SimulatedPedal::SimulatedPedal()
{
    m_bootloader.send = [this](const QByteArray &bytes, qint64 workNs) {
        if (!m_faults.silent)
            m_outgoing.append({ bytes, 0, workNs });
    };
    writeFactorySettings();
    m_image = factoryImage();
    m_words = kFactoryWords;
    loadLiveStateFromEeprom();
}

int SimulatedPedal::commandLength(quint8 code)
{
    switch (code) {
    case 0x00:
        return 0; // algorithm image
    case 0x01:
        return 7;
    case 0x02:
    case 0x07:
    case 0x0D:
    case 0x10:
    case 0x11:
        return 2;
    case 0x03:
        return 37;
    case 0x04:
        return 16;
    case 0x05: // the code the command table names for upgrade mode
    case 0x0F:
    case 0x92: // first byte of the upgrade-mode command the editor actually sends
        return 8;
    case 0x08:
    case 0x09:
        return 3;
    case 0x0B:
        return 5;
    case 0x0C:
        return 6;
    case 0x0E:
        return 1 + kTuningDataSize;
    default:
        return -1;
    }
}

void SimulatedPedal::writeFactorySettings()
{
    m_eeprom = QByteArray(kEepromSize, char(0xFF));
    setEepromByte(kEeFootswitchMode, 0);
    setEepromByte(kEeTuning, 0);
    setEepromByte(kEeSemitones, 0);
    for (int slot = 0; slot < kAssignSlots; ++slot)
        setEepromByte(kEeAssignedFlags + slot, 0);
    // Unassigned addresses stay 0xFFFF, as the editor sends them.
    setEepromByte(kEeStoreBypass, 0xFF);
    setEepromByte(kEeInstrument, 0xFF);
    setEepromByte(kEeMidiChannel, 0x00);
    setEepromByte(kEeRangeLimit, 0xFF);
    setEepromByte(kEeBypass, 0);
    for (int i = 0; i < kStoredWordCount; ++i) {
        const quint32 word = kFactoryWords[kFirstStoredWord + i];
        for (int b = 0; b < 4; ++b)
            setEepromByte(kEeStoredWords + 4 * i + b, quint8(word >> (24 - 8 * b)));
    }
}

void SimulatedPedal::loadLiveStateFromEeprom()
{
    m_bypass = storesBypass() && eepromByte(kEeBypass) == 0x01;
    for (int i = 0; i < kStoredWordCount; ++i)
        m_words[kFirstStoredWord + i] = storedWord(i);
}

void SimulatedPedal::restart()
{
    // With no firmware it could start, the part stays in its bootloader (a flash erased or
    // written half-way); otherwise the firmware runs and reads its version from its record.
    m_mode = m_flashLoaded && !m_bootloader.vectorTableValid() ? Mode::Bootloader : Mode::Normal;
    if (m_flashLoaded && m_mode == Mode::Normal)
        m_firmware = m_bootloader.recordedVersion();
    m_bootloader.start();
    m_onBus = true;
    m_pending.clear();
    m_expected = 0;
    m_outgoing.clear();
    m_streaming = false;
    m_received = 0;
    loadLiveStateFromEeprom();
}

void SimulatedPedal::leaveBus()
{
    m_onBus = false;
    m_streaming = false;
    m_outgoing.clear();
    m_pending.clear();
    m_expected = 0;
}

void SimulatedPedal::enterBootloader()
{
    m_pending.clear();
    m_expected = 0;
    m_mode = Mode::Bootloader;
    loadFlash();
    m_bootloader.start();
}

QByteArray SimulatedPedal::carriedFirmware(int version)
{
    QFile file(QStringLiteral(":/firmware/FIRMWARE_%1").arg(version));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void SimulatedPedal::loadFlash()
{
    if (m_flashLoaded)
        return;
    m_flashLoaded = true;
    m_bootloader.program(carriedFirmware(m_firmware), m_firmware);
}

SimulatedBootloader &SimulatedPedal::bootloader()
{
    loadFlash();
    return m_bootloader;
}

void SimulatedPedal::setFaults(const PedalFaults &faults)
{
    m_faults = faults;
    m_bootloader.setNackAll(faults.nack);
    m_bootloader.setFault(faults.bootloader);
}

void SimulatedPedal::receiveAtWrongParity(const QByteArray &bytes)
{
    for (const char byte : bytes) {
        if (!m_onBus || m_mode != Mode::Bootloader)
            return;
        ++m_received;
        receiveBootloader(byte, true);
        if (m_faults.dropOffAfter >= 0 && m_received >= m_faults.dropOffAfter)
            leaveBus();
    }
}

void SimulatedPedal::setEeprom(const QByteArray &content)
{
    m_eeprom = content.left(kEepromSize);
    if (m_eeprom.size() < kEepromSize)
        m_eeprom.append(QByteArray(kEepromSize - m_eeprom.size(), char(0xFF)));
}

quint16 SimulatedPedal::assignedAddress(int slot) const
{
    return bigEndian16(m_eeprom, kEeAssignedAddresses + 2 * slot);
}

quint32 SimulatedPedal::storedWord(int index) const
{
    return bigEndian32(m_eeprom, kEeStoredWords + 4 * index);
}

QByteArray SimulatedPedal::takeOutgoing()
{
    QByteArray out;
    for (const Segment &segment : std::as_const(m_outgoing))
        out.append(segment.bytes);
    m_outgoing.clear();
    return out;
}

QList<SimulatedPedal::Segment> SimulatedPedal::takeOutgoingSegments()
{
    QList<Segment> out;
    out.swap(m_outgoing);
    return out;
}

qsizetype SimulatedPedal::outgoingSize() const
{
    qsizetype size = 0;
    for (const Segment &segment : m_outgoing)
        size += segment.bytes.size();
    return size;
}

void SimulatedPedal::say(const QByteArray &bytes)
{
    if (m_onBus)
        m_outgoing.append({ bytes, 0 });
}

void SimulatedPedal::receive(const QByteArray &bytes)
{
    // Byte by byte, because one byte can change how the next is heard (the upgrade command
    // hands the line to the bootloader) and the pedal may leave the bus in the middle.
    for (const char byte : bytes) {
        if (!m_onBus)
            return;
        ++m_received;
        if (m_mode == Mode::Bootloader)
            receiveBootloader(byte);
        else
            receiveNormal(byte);
        if (m_faults.dropOffAfter >= 0 && m_received >= m_faults.dropOffAfter)
            leaveBus();
    }
}

void SimulatedPedal::receiveNormal(char byte)
{
    if (m_pending.isEmpty()) {
        const int length = commandLength(static_cast<quint8>(byte));
        if (length < 0) {
            // The firmware skips what starts no command and looks for one in the next byte.
            ++m_discarded;
            return;
        }
        m_expected = length;
    }
    m_pending.append(byte);
    if (m_expected == 0 && m_pending.size() == 3) {
        // An image carries its own length; one too short to hold even that ends at once.
        const qsizetype length = (u8(m_pending, 0) << 16) | bigEndian16(m_pending, 1);
        m_expected = qMax<qsizetype>(3, length);
    }
    if (m_expected > 0 && m_pending.size() == m_expected) {
        QByteArray command;
        command.swap(m_pending);
        m_expected = 0;
        m_log.append(command);
        execute(command);
    }
}

void SimulatedPedal::receiveBootloader(char byte, bool garbled)
{
    m_bootloaderBytes.append(byte);
    m_bootloader.receive(static_cast<quint8>(byte), garbled);
    if (m_bootloader.firmwareStarted()) {
        // Go started the new firmware: it runs the normal protocol and reports its record.
        m_bootloader.clearStarted();
        m_mode = Mode::Normal;
        m_firmware = m_bootloader.recordedVersion();
        m_pending.clear();
        m_expected = 0;
    }
}

void SimulatedPedal::execute(const QByteArray &command)
{
    switch (u8(command, 0)) {
    case 0x00:
        takeImage(command);
        break;
    case 0x01:
        writeParameter(bigEndian16(command, 1), bigEndian32(command, 3));
        break;
    case 0x02: {
        const QByteArray framed = frameNumbers(statusValues());
        qsizetype pauseAt = -1;
        if (m_faults.pauseAfterValue >= 0) {
            // Just behind the CR that ends the chosen value, before its LF.
            qsizetype at = -1;
            for (int v = 0; v <= m_faults.pauseAfterValue && (at = framed.indexOf('\r', at + 1)) >= 0;)
                ++v;
            if (at >= 0)
                pauseAt = at + 1;
        }
        reply(framed, pauseAt);
        break;
    }
    case 0x03:
        for (int i = 0; i < kStoredWordCount; ++i) {
            const quint32 word = bigEndian32(command, 1 + 4 * i);
            m_words[kFirstStoredWord + i] = word;
            m_eeprom.replace(kEeStoredWords + 4 * i, 4, command.mid(1 + 4 * i, 4));
        }
        break;
    case 0x04:
        // Five flags then five addresses: the same layout the status block reports.
        m_eeprom.replace(kEeAssignedFlags, 15, command.mid(1, 15));
        break;
    case 0x07:
        setEepromByte(kEeMidiChannel, u8(command, 1));
        break;
    case 0x08:
        setEepromByte(kEeFootswitchMode, quint8(2 * u8(command, 1) + u8(command, 2)));
        break;
    case 0x09:
        setEepromByte(kEeTuning, u8(command, 1));
        setEepromByte(kEeSemitones, u8(command, 2));
        m_noteFilter = { u8(command, 1), u8(command, 2) };
        break;
    case 0x0B:
        // One EEPROM answers whatever I2C address the command names.
        m_eeprom.fill(char(0xFF));
        break;
    case 0x0C:
        reply(char(kEepromDumpMarker) + m_eeprom);
        break;
    case 0x0D:
        m_bypass = u8(command, 1) != 0;
        if (storesBypass())
            setEepromByte(kEeBypass, m_bypass ? 0x01 : 0x00);
        break;
    case 0x0E:
        m_eeprom.replace(kEeTuningData, kTuningDataSize, command.mid(1));
        break;
    case 0x0F: {
        quint8 sum = 0;
        for (int i = 0; i < 7; ++i)
            sum ^= u8(command, i);
        // A command whose checksum fails is ignored, as the firmware must ignore line noise.
        if (sum == u8(command, 7))
            setEepromByte(kEeInstrument, u8(command, 1));
        break;
    }
    case 0x10:
        setEepromByte(kEeStoreBypass, u8(command, 1));
        if (storesBypass())
            setEepromByte(kEeBypass, m_bypass ? 0x01 : 0x00);
        break;
    case 0x11:
        setEepromByte(kEeRangeLimit, u8(command, 1));
        break;
    case 0x92:
        if (command == kUpgradeCommand && m_firmware >= kFirstFirmwareWithUpgradeCommand)
            enterBootloader();
        break;
    default:
        break; // 0x05: logged, no action
    }
}

void SimulatedPedal::reply(QByteArray bytes, qsizetype pauseAt)
{
    if (!m_faults.stream.isEmpty())
        m_streaming = true;
    if (m_faults.silent)
        return;
    if (m_faults.garbage) {
        for (char &byte : bytes) {
            // xorshift32: cheap, repeatable noise
            m_noise ^= m_noise << 13;
            m_noise ^= m_noise >> 17;
            m_noise ^= m_noise << 5;
            byte = static_cast<char>(m_noise & 0xFF);
        }
    }
    if (m_faults.cutReplyAfter >= 0 && bytes.size() > m_faults.cutReplyAfter)
        bytes.truncate(m_faults.cutReplyAfter);
    if (pauseAt > 0 && pauseAt < bytes.size()) {
        m_outgoing.append({ bytes.left(pauseAt), m_faults.replyDelayMs });
        m_outgoing.append({ bytes.mid(pauseAt), m_faults.pauseMs });
    } else {
        m_outgoing.append({ bytes, m_faults.replyDelayMs });
    }
}

void SimulatedPedal::takeImage(const QByteArray &image)
{
    m_image = image;
    // Byte 124 holds the algorithm version as two decimal digits.
    constexpr int versionOffset = 124;
    if (image.size() > versionOffset) {
        const int version = fromBcd(u8(image, versionOffset));
        if (version >= 0)
            m_algorithm = version;
    }
    reply(kUploadReply);
}

std::array<quint16, SimulatedPedal::kAddressTableWords> SimulatedPedal::addressTable() const
{
    constexpr int tableOffset = 3;
    std::array<quint16, kAddressTableWords> table {};
    if (m_image.size() < tableOffset + 2 * kAddressTableWords)
        return table;
    for (int k = 0; k < kAddressTableWords; ++k)
        table[k] = bigEndian16(m_image, tableOffset + 2 * k);
    return table;
}

int SimulatedPedal::statusWordForAddress(quint16 address) const
{
    if (address == 0x0000)
        return kRangeWord;
    const auto table = addressTable();
    for (int word = 0; word < kParameterCount; ++word) {
        if (word == kRangeWord)
            continue;
        // Table words 0-8 belong to status words 0-8; words 9-11 are unused, so status words
        // 10-18 take table words 12-20.
        const int tableWord = word < kRangeWord ? word : word + 2;
        if (table[tableWord] == address)
            return word;
    }
    return -1;
}

quint32 SimulatedPedal::nearestStep(quint32 word, int steps)
{
    // The level is the word's top ten bits; the step is the level's nearest share of the dial.
    const quint32 level = std::min<quint32>(word >> 13, 1023);
    return (2 * level * quint32(steps) + 1023) / (2 * 1023);
}

void SimulatedPedal::writeParameter(quint16 address, quint32 word)
{
    const int statusWord = statusWordForAddress(address);
    if (statusWord < 0)
        return;
    // The filters and the range run in steps: the firmware keeps, and reports, the step a dial
    // word falls nearest to.
    switch (statusWord) {
    case kLowPassWord:
        m_words[statusWord] = nearestStep(word, kLowPassSteps);
        break;
    case kHighPassWord:
        m_words[statusWord] = nearestStep(word, kHighPassSteps);
        break;
    case kRangeWord:
        m_words[statusWord] = nearestStep(word, kRangeSteps);
        break;
    default:
        m_words[statusWord] = word;
        break;
    }
}

QByteArray SimulatedPedal::statusValues() const
{
    QByteArray values;
    values.reserve(kStatusValueCount);
    auto add = [&values](int value) { values.append(static_cast<char>(value & 0xFF)); };

    add(m_faults.firmwareOverride >= 0 ? m_faults.firmwareOverride : m_firmware);
    const int algorithm
        = m_faults.algorithmOverride >= 0 ? m_faults.algorithmOverride : m_algorithm;
    add(toBcd(algorithm / 100));
    add(toBcd(algorithm % 100));
    add(toBcd(m_effect));
    add(footswitchMode());
    add(tuning());
    add(eepromByte(kEeSemitones));
    for (int slot = 0; slot < kAssignSlots; ++slot)
        add(eepromByte(kEeAssignedFlags + slot));
    for (int slot = 0; slot < kAssignSlots; ++slot) {
        add(assignedAddress(slot) >> 8);
        add(assignedAddress(slot));
    }
    add(m_bypass ? 1 : 0);
    add(storesBypass() ? 1 : 0);
    add(instrumentCode());
    add(midiChannel());
    for (const quint32 word : m_words) {
        for (int shift = 24; shift >= 0; shift -= 8)
            add(int(word >> shift));
    }
    return values;
}

QByteArray SimulatedPedal::frameNumbers(const QByteArray &values)
{
    QByteArray framed;
    framed.reserve(values.size() * 5);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            framed.append('\n');
        framed.append(QByteArray::number(static_cast<quint8>(values.at(i))));
        framed.append('\r');
    }
    return framed;
}
