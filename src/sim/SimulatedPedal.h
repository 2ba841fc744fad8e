#pragma once

#include "sim/SimulatedBootloader.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>

// Ways the simulated pedal can misbehave, so that every failure path of the editor can be
// driven on purpose. The defaults describe a healthy pedal.
struct PedalFaults {
    // Takes every command but never answers one.
    bool silent = false;
    // Every reply is cut after this many bytes; negative keeps replies whole.
    qint64 cutReplyAfter = -1;
    // After this many received bytes the pedal leaves the bus as if unplugged: later bytes are
    // lost and the reply being made is dropped. Negative stays on the bus.
    qint64 dropOffAfter = -1;
    // Replies keep their length but their bytes are noise.
    bool garbage = false;
    // The bootloader answers NACK (0x1F) where it would acknowledge.
    bool nack = false;
    // One chosen misbehaviour of the bootloader.
    BootloaderFault bootloader = {};
    // Versions reported in the status block whatever the pedal holds; negative reports the
    // real ones.
    int firmwareOverride = -1;
    int algorithmOverride = -1;
    // The status reply stops for pauseMs after the CR that ends value pauseAfterValue (counted
    // from 0), then goes on; negative sends it in one go.
    int pauseAfterValue = -1;
    int pauseMs = 0;
    // Every reply starts this much later than it would.
    int replyDelayMs = 0;
    // From its next reply on (also when silent, in place of it) the pedal keeps sending these
    // bytes over and over, without end: at the line's pace, or at this many bytes a second.
    QByteArray stream = {};
    int streamBytesPerSecond = 0;
};

// The pedal's side of the byte protocol, without any transport: bytes from the editor go in
// through receive(), the answers collect in an outgoing queue. It keeps state as a pedal does,
// so that the next status block shows what earlier commands changed.
//
// Stored settings live in the EEPROM, at offsets of this simulator's own choosing (the kEe*
// constants), so an EEPROM read shows them and an erase wipes them. An erased EEPROM reads
// 0xFF everywhere, and the status block then reports what an erased pedal would: 255 for the
// footswitch mode and tuning, every control marked assigned to 0xFFFF, standard instrument
// range and omni. The live parameter words and bypass are the signal processor's and survive
// an erase; restart() reloads the live state from the EEPROM as a power cycle would.
class SimulatedPedal {
public:
    enum class Mode { Normal, Bootloader };

    static constexpr int kDefaultFirmware = 12;
    static constexpr int kDefaultAlgorithm = 13;
    static constexpr int kParameterCount = 19;
    static constexpr int kStoredWordCount = 9;
    // Status words 10 to 18 are the nine assignable parameters that 0x03 stores.
    static constexpr int kFirstStoredWord = 10;
    static constexpr int kRangeWord = 9;
    // Parameters the firmware keeps, and reports, as step indices (status word, steps).
    static constexpr int kLowPassWord = 5;
    static constexpr int kHighPassWord = 6;
    static constexpr int kLowPassSteps = 24;
    static constexpr int kHighPassSteps = 16;
    static constexpr int kRangeSteps = 22;
    static constexpr int kStatusValueCount = 102;
    static constexpr int kAssignSlots = 5;
    static constexpr int kEepromSize = 16384;
    static constexpr int kTuningDataSize = 640;
    static constexpr int kAddressTableWords = 21;
    // The first firmware that restarts into its bootloader on the upgrade-mode command.
    static constexpr int kFirstFirmwareWithUpgradeCommand = 9;

    static constexpr quint8 kEepromDumpMarker = 0xAB;
    static constexpr quint8 kBootloaderSync = 0x7F;
    static constexpr quint8 kAck = 0x79;
    static constexpr quint8 kNack = 0x1F;

    // Where the stored settings sit in the EEPROM.
    static constexpr int kEeFootswitchMode = 0x000;
    static constexpr int kEeTuning = 0x001;
    static constexpr int kEeSemitones = 0x002;
    static constexpr int kEeAssignedFlags = 0x003; // five bytes
    static constexpr int kEeAssignedAddresses = 0x008; // five big-endian words
    static constexpr int kEeStoreBypass = 0x012; // the 0x10 command's byte: 0x01 stores
    static constexpr int kEeInstrument = 0x013;
    static constexpr int kEeMidiChannel = 0x014;
    static constexpr int kEeRangeLimit = 0x015; // the 0x11 command's byte: 0x01 on
    static constexpr int kEeBypass = 0x016; // bypass at power-up, kept while storing is on
    static constexpr int kEeStoredWords = 0x020; // nine big-endian words
    static constexpr int kEeTuningData = 0x100;

    // What the firmware answers to an algorithm image it has taken.
    static const QByteArray kUploadReply;
    // The eight bytes that ask the firmware to restart into its bootloader.
    static const QByteArray kUpgradeCommand;
    // The image a new pedal holds: the carried algorithm 0013.
    static const char *const kFactoryImage;
    static QByteArray factoryImage();

    SimulatedPedal();

    // Bytes from the editor, split or joined in any way.
    void receive(const QByteArray &bytes);
    // A piece of what the pedal sends, and how long the pedal waits before it: after the
    // command that asked, or after the piece before.
    struct Segment {
        QByteArray bytes;
        int delayMs = 0;
        // Time the microcontroller works before it answers (programming, erasing); only a line
        // with real timing shows it.
        qint64 workNs = 0;
    };
    // Everything answered since the last call, oldest first.
    QByteArray takeOutgoing();
    // The same, with the pauses the pedal makes.
    QList<Segment> takeOutgoingSegments();
    qsizetype outgoingSize() const;
    // Sends bytes of its own accord, as a pedal may at any time.
    void say(const QByteArray &bytes);
    // Whether the pedal sends PedalFaults::stream without end now.
    bool isStreaming() const { return m_streaming && m_onBus && !m_faults.stream.isEmpty(); }

    // A power cycle: leaves the bootloader, forgets half-received commands and loads bypass and
    // the stored parameter words from the EEPROM. Also puts a pedal that left the bus back on.
    void restart();

    void setFaults(const PedalFaults &faults);
    const PedalFaults &faults() const { return m_faults; }
    bool isOnBus() const { return m_onBus; }
    // Pulled from the bus: forgets what it was receiving and sending, hears nothing more.
    void leaveBus();

    Mode mode() const { return m_mode; }
    // Starts the pedal as if its SHIFT button were held while plugging in.
    void enterBootloader();
    // Bytes that reached the pedal framed at another parity than its bootloader listens with:
    // the bootloader hears them garbled, the normal protocol not at all.
    void receiveAtWrongParity(const QByteArray &bytes);
    // The microcontroller's bootloader and its flash. Its flash holds the carried image of the
    // firmware the pedal runs from the first time it is needed.
    SimulatedBootloader &bootloader();
    // The carried image of a firmware version, empty when none is carried.
    static QByteArray carriedFirmware(int version);

    int firmwareVersion() const { return m_firmware; }
    void setFirmwareVersion(int version) { m_firmware = version; }
    int algorithmVersion() const { return m_algorithm; }
    void setAlgorithmVersion(int version) { m_algorithm = version; }
    int effectNumber() const { return m_effect; }
    void setEffectNumber(int number) { m_effect = number; }

    quint8 footswitchMode() const { return eepromByte(kEeFootswitchMode); }
    quint8 tuning() const { return eepromByte(kEeTuning); }
    qint8 semitones() const { return static_cast<qint8>(eepromByte(kEeSemitones)); }
    bool isAssigned(int slot) const { return eepromByte(kEeAssignedFlags + slot) != 0; }
    quint16 assignedAddress(int slot) const;
    bool bypass() const { return m_bypass; }
    bool storesBypass() const { return eepromByte(kEeStoreBypass) == 0x01; }
    quint8 instrumentCode() const { return eepromByte(kEeInstrument); }
    quint8 midiChannel() const { return eepromByte(kEeMidiChannel); }
    bool rangeLimit() const { return eepromByte(kEeRangeLimit) == 0x01; }
    // A stored word, 0 to 8 in the order of the store command.
    quint32 storedWord(int index) const;
    QByteArray tuningData() const { return m_eeprom.mid(kEeTuningData, kTuningDataSize); }

    // Live parameter words in status word order.
    quint32 parameterWord(int statusWord) const { return m_words.at(statusWord); }
    void setParameterWord(int statusWord, quint32 word) { m_words[statusWord] = word; }

    // The last note filter: two note codes, 0xFF for none. The firmware cannot tell a note
    // filter from a tuning command (both are 0x09 with two bytes), so every 0x09 sets both.
    quint8 noteFilterFirst() const { return m_noteFilter[0]; }
    quint8 noteFilterSecond() const { return m_noteFilter[1]; }

    const QByteArray &eeprom() const { return m_eeprom; }
    void setEeprom(const QByteArray &content);
    // The algorithm image the pedal holds: the factory image until one is uploaded.
    const QByteArray &lastImage() const { return m_image; }

    // The held image's address table (all zero when the image is too short to hold one).
    std::array<quint16, kAddressTableWords> addressTable() const;
    // The status word a parameter write to this address changes, or -1. Address 0x0000 always
    // means "Range": the editor gives it no table word and sends it to 0x0000, and in older
    // images the parameters whose table word is 0x0000 do not exist in that algorithm.
    // Otherwise the first status word whose table address matches wins.
    int statusWordForAddress(quint16 address) const;

    // The 102 values of the status block and their framing on the line.
    QByteArray statusValues() const;
    static QByteArray frameNumbers(const QByteArray &values);

    // Every complete command as received, the algorithm image and the upgrade command included.
    const QList<QByteArray> &commandLog() const { return m_log; }
    void clearCommandLog() { m_log.clear(); }
    // Bytes received while in the bootloader, in order.
    const QByteArray &bootloaderBytes() const { return m_bootloaderBytes; }
    // Bytes that started no known command and were skipped.
    qint64 discardedBytes() const { return m_discarded; }
    qint64 receivedBytes() const { return m_received; }

    // Length of the command starting with this code byte, 0 for an image (length in its first
    // three bytes), -1 for an unknown code.
    static int commandLength(quint8 code);

private:
    void receiveNormal(char byte);
    void receiveBootloader(char byte, bool garbled = false);
    // Fills the flash with what the pedal runs, once.
    void loadFlash();
    void execute(const QByteArray &command);
    // Queues a reply; pauseAt, when not negative, is where the reply pauses.
    void reply(QByteArray bytes, qsizetype pauseAt = -1);
    // How the firmware stores a dial word for a parameter it keeps as a step index.
    static quint32 nearestStep(quint32 word, int steps);
    void takeImage(const QByteArray &image);
    void writeParameter(quint16 address, quint32 word);
    quint8 eepromByte(int offset) const { return static_cast<quint8>(m_eeprom.at(offset)); }
    void setEepromByte(int offset, quint8 value) { m_eeprom[offset] = static_cast<char>(value); }
    void loadLiveStateFromEeprom();
    void writeFactorySettings();

    PedalFaults m_faults;
    Mode m_mode = Mode::Normal;
    bool m_onBus = true;
    int m_firmware = kDefaultFirmware;
    int m_algorithm = kDefaultAlgorithm;
    int m_effect = 0;
    bool m_bypass = false;
    std::array<quint32, kParameterCount> m_words {};
    std::array<quint8, 2> m_noteFilter { 0xFF, 0xFF };
    QByteArray m_eeprom;
    QByteArray m_image;

    QByteArray m_pending;
    qsizetype m_expected = 0; // length of the command in m_pending, once known
    QList<Segment> m_outgoing;
    bool m_streaming = false;
    QList<QByteArray> m_log;
    QByteArray m_bootloaderBytes;
    qint64 m_discarded = 0;
    qint64 m_received = 0;
    quint32 m_noise = 0x2545F491; // state of the garbage generator
    SimulatedBootloader m_bootloader;
    bool m_flashLoaded = false;
};
