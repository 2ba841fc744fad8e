#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <optional>

// Where the simulated bootloader misbehaves: one answer of a chosen kind at a chosen step, for
// a number of occurrences, so that the editor's retries and failures can be driven.
struct BootloaderFault {
    enum class Step {
        None,
        Sync, // the answer to 0x7F
        Command, // the answer to a command byte and its complement
        EraseRequest, // the answer to an erase's page list or global request
        WriteAddress, // the answer to a Write Memory address block
        WriteData, // the answer to a Write Memory data block
        ReadAddress, // the answer to a Read Memory address block
        GoAddress, // the answer to a Go address block
    };
    enum class Kind {
        Nack, // refuses: answers NACK and does nothing
        Silence, // does what was asked but the answer is lost
        Garbage, // does what was asked but the answer arrives as noise
        Corrupt, // writes the data with one bit flipped, and acknowledges
    };
    Step step = Step::None;
    Kind kind = Kind::Nack;
    int skip = 0; // occurrences of the step answered normally before the first fault
    int times = 1; // faulty answers, then healthy again; negative: every one after skip
};

// The microcontroller's serial bootloader as application note AN3155 describes it: Get, Get
// Version, Get ID, Read Memory, Write Memory, Erase (global and page list), Extended Erase and
// Go, over 128 KB of flash at 0x08000000 in 1 KB pages, with 20 KB of RAM at 0x20000000. It
// identifies as product 0x410 with bootloader version 2.2, the medium-density parts whose
// flash this is.
//
// The flash behaves like flash: an erase sets bytes to 0xFF, and a write over any byte that is
// not erased is refused with NACK and changes nothing. Answers come out through send(), with
// the time the part spends programming or erasing before it answers.
class SimulatedBootloader {
public:
    static constexpr quint32 kFlashStart = 0x08000000;
    static constexpr quint32 kFlashSize = 128 * 1024;
    static constexpr quint32 kPageSize = 1024;
    static constexpr quint32 kRamStart = 0x20000000;
    static constexpr quint32 kRamSize = 20 * 1024;
    // The firmware's version record: eight bytes, the version in the last.
    static constexpr quint32 kVersionRecord = 0x0801FC00;
    static constexpr quint8 kAck = 0x79;
    static constexpr quint8 kNack = 0x1F;
    static constexpr quint8 kSync = 0x7F;
    static constexpr quint8 kBootloaderVersion = 0x22;
    static constexpr quint16 kProductId = 0x0410;
    // Timing of the part, from its datasheet: a half-word takes 52.5 us to program on average
    // (40 to 70 us), a page erase and a mass erase each take 20 to 40 ms.
    static constexpr qint64 kHalfWordProgramNs = 52'500;
    static constexpr qint64 kPageEraseNs = 20'000'000;
    static constexpr qint64 kMassEraseNs = 30'000'000;

    // Answers: bytes, and how long the part works before it sends them.
    std::function<void(const QByteArray &bytes, qint64 delayNs)> send;

    SimulatedBootloader();

    // A power-on in the bootloader: it waits for the synchronisation byte again.
    void start();
    // A byte from the line; garbled when it came at the wrong parity, as the wire garbles it.
    void receive(quint8 byte, bool garbled = false);

    void setFault(const BootloaderFault &fault) { m_fault = fault; }
    // Every answer NACK, whatever was asked.
    void setNackAll(bool nack) { m_nackAll = nack; }

    const QByteArray &flash() const { return m_flash; }
    // Takes the whole flash as it was (as a part that lost power keeps it): false, with the
    // flash unchanged, unless flash holds exactly kFlashSize bytes.
    bool loadFlash(const QByteArray &flash);
    // Puts an image and a version record into the flash, as the factory does.
    void program(const QByteArray &image, int version);
    // After Go: whether the part left its bootloader for the firmware, and which version the
    // firmware's record reports (0 when the record is erased).
    bool firmwareStarted() const { return m_started; }
    void clearStarted() { m_started = false; }
    int recordedVersion() const;
    // Whether the flash starts with a vector table a firmware can start from: stack pointer in
    // RAM, reset address odd and inside programmed flash.
    bool vectorTableValid() const;
    bool synchronised() const { return m_state != State::WaitSync; }
    // Commands taken (command bytes whose complement matched), in order.
    const QByteArray &commands() const { return m_commands; }

private:
    enum class State {
        WaitSync,
        Command,
        Complement,
        Address, // four bytes and their exclusive-or
        WriteLength,
        WriteData,
        ReadLength, // N and its complement
        EraseCount,
        ErasePages,
        ExtendedCount,
        ExtendedPages,
    };

    using Fault = std::optional<BootloaderFault::Kind>;
    void command(quint8 code);
    void addressDone();
    // The fault this occurrence of the step meets, if any; counts the occurrence.
    Fault takeFault(BootloaderFault::Step step);
    // ACK (and what follows it) or NACK, after busyNs of work, as the fault lets it through.
    void reply(bool ok, const QByteArray &then = {}, qint64 busyNs = 0, Fault fault = {});
    bool flashRange(quint32 address, quint32 length) const;
    bool readableRange(quint32 address, quint32 length) const;
    void erasePage(quint32 page);

    State m_state = State::WaitSync;
    quint8 m_command = 0;
    QByteArray m_collect;
    int m_need = 0;
    quint32 m_address = 0;
    QByteArray m_flash;
    QByteArray m_ram;
    bool m_started = false;
    bool m_nackAll = false;
    BootloaderFault m_fault;
    int m_faultSeen = 0;
    int m_faultGiven = 0;
    QByteArray m_commands;
    quint32 m_noise = 0x9E3779B9;
};
