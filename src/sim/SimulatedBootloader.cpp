/*
 * Emulates the bootloader one received byte at a time. receive() handles synchronisation, the
 * command byte and its complement directly. Every later block is gathered in m_collect until
 * m_need bytes are held, and m_state then decides how the block is used. command() and
 * addressDone() choose the next state and byte count, and mark the end of a block by returning to
 * Command. Each answer passes through reply(), where takeFault() can refuse, drop or scramble it.
 * The shared fields m_state, m_need, m_collect, m_command and m_address carry a request from one
 * byte to the next.
 */
#include "sim/SimulatedBootloader.h"

namespace {

constexpr quint8 kCmdGet = 0x00;
constexpr quint8 kCmdGetVersion = 0x01;
constexpr quint8 kCmdGetId = 0x02;
constexpr quint8 kCmdReadMemory = 0x11;
constexpr quint8 kCmdGo = 0x21;
constexpr quint8 kCmdWriteMemory = 0x31;
constexpr quint8 kCmdErase = 0x43;
constexpr quint8 kCmdExtendedErase = 0x44;
// What Get lists: one erase command, as a part of this family has (Extended Erase is taken
// too, for clients that send it without asking).
constexpr quint8 kListedCommands[]
    = { kCmdGet, kCmdGetVersion, kCmdGetId, kCmdReadMemory, kCmdGo, kCmdWriteMemory, kCmdErase };

using Step = BootloaderFault::Step;
using Kind = BootloaderFault::Kind;

// A block followed by its own exclusive-or checksum gives 0 here, which the erase checks rely on.
quint8 xorOf(const QByteArray &bytes)
{
    quint8 sum = 0;
    for (const char c : bytes)
        sum ^= static_cast<quint8>(c);
    return sum;
}

// Addresses arrive most significant byte first, and only the first four bytes are read.
quint32 bigEndian32(const QByteArray &bytes)
{
    return (quint32(quint8(bytes.at(0))) << 24) | (quint32(quint8(bytes.at(1))) << 16)
        | (quint32(quint8(bytes.at(2))) << 8) | quint32(quint8(bytes.at(3)));
}

// Reads a word from the flash's vector table, lowest byte first.
quint32 littleEndian32(const QByteArray &bytes, quint32 offset)
{
    return quint32(quint8(bytes.at(offset))) | (quint32(quint8(bytes.at(offset + 1))) << 8)
        | (quint32(quint8(bytes.at(offset + 2))) << 16)
        | (quint32(quint8(bytes.at(offset + 3))) << 24);
}

} // namespace

// The flash starts fully erased (0xFF) and the RAM zeroed.
SimulatedBootloader::SimulatedBootloader()
    : m_flash(kFlashSize, char(0xFF)), m_ram(kRamSize, char(0))
{
}

// Only the protocol state is reset: the flash, RAM, fault counters and command log stay as they
// were.
void SimulatedBootloader::start()
{
    m_state = State::WaitSync;
    m_collect.clear();
    m_need = 0;
    m_started = false;
}

bool SimulatedBootloader::loadFlash(const QByteArray &flash)
{
    if (flash.size() != kFlashSize)
        return false;
    m_flash = flash;
    return true;
}

void SimulatedBootloader::program(const QByteArray &image, int version)
{
    m_flash.fill(char(0xFF));
    // An image longer than the flash is cut to kFlashSize bytes, and the rest of the flash stays
    // erased.
    m_flash.replace(0, qMin<qsizetype>(image.size(), kFlashSize), image.left(kFlashSize));
    QByteArray record(8, '\0');
    record[7] = static_cast<char>(version);
    // The record is written after the image, so it replaces whatever the image held at offset
    // 0x1FC00; only the low eight bits of version are kept.
    m_flash.replace(kVersionRecord - kFlashStart, 8, record);
}

int SimulatedBootloader::recordedVersion() const
{
    const quint8 version = quint8(m_flash.at(kVersionRecord - kFlashStart + 7));
    // An erased record byte reads as version 0.
    return version == 0xFF ? 0 : version;
}

bool SimulatedBootloader::vectorTableValid() const
{
    const quint32 stack = littleEndian32(m_flash, 0);
    const quint32 reset = littleEndian32(m_flash, 4);
    // The stack pointer must lie above kRamStart, at or below the end of RAM, and be a multiple of
    // 4.
    if (stack <= kRamStart || stack > kRamStart + kRamSize || (stack & 3) != 0)
        return false;
    if ((reset & 1) == 0 || reset < kFlashStart + 8 || reset >= kFlashStart + kFlashSize - 1)
        return false;
    // The reset code itself must have been written.
    const quint32 at = (reset & ~1u) - kFlashStart;
    return quint8(m_flash.at(at)) != 0xFF || quint8(m_flash.at(at + 1)) != 0xFF;
}

bool SimulatedBootloader::flashRange(quint32 address, quint32 length) const
{
    // The check subtracts instead of adding address + length, so it cannot overflow: 0x0801FFFF
    // passes with length 1 and fails with length 2.
    return address >= kFlashStart && length <= kFlashSize
        && address - kFlashStart <= kFlashSize - length;
}

bool SimulatedBootloader::readableRange(quint32 address, quint32 length) const
{
    const bool inRam
        = address >= kRamStart && length <= kRamSize && address - kRamStart <= kRamSize - length;
    return flashRange(address, length) || inRam;
}

void SimulatedBootloader::erasePage(quint32 page)
{
    // Page numbers of 128 or more are ignored without an error.
    if (page < kFlashSize / kPageSize)
        m_flash.replace(page * kPageSize, kPageSize, QByteArray(kPageSize, char(0xFF)));
}

SimulatedBootloader::Fault SimulatedBootloader::takeFault(Step step)
{
    // Step None never faults, even when every answer is NACK; m_nackAll overrides any configured
    // fault.
    if (step == Step::None)
        return {};
    if (m_nackAll)
        return Kind::Nack;
    if (m_fault.step != step)
        return {};
    // Only occurrences of the configured step are counted: with skip 2 and times 1, the third is
    // faulted and later ones are not.
    if (m_faultSeen++ < m_fault.skip)
        return {};
    if (m_fault.times >= 0 && m_faultGiven >= m_fault.times)
        return {};
    ++m_faultGiven;
    return m_fault.kind;
}

void SimulatedBootloader::reply(bool ok, const QByteArray &then, qint64 busyNs, Fault fault)
{
    QByteArray out(1, char(ok ? kAck : kNack));
    if (ok)
        out.append(then);
    // A Nack fault replaces the whole answer, data included, with a single NACK. Silence returns
    // after the request has already been carried out.
    if (fault == Kind::Nack) {
        out = QByteArray(1, char(kNack));
    } else if (fault == Kind::Silence) {
        return;
    } else if (fault == Kind::Garbage) {
        // A xorshift generator replaces every byte, and flipping 0x40 keeps noise from reading as
        // ACK or NACK.
        for (char &c : out) {
            m_noise ^= m_noise << 13;
            m_noise ^= m_noise >> 17;
            m_noise ^= m_noise << 5;
            quint8 noise = quint8(m_noise);
            if (noise == kAck || noise == kNack)
                noise ^= 0x40;
            c = char(noise);
        }
    }
    // With no send handler, the answer is dropped.
    if (send)
        send(out, busyNs);
}

void SimulatedBootloader::receive(quint8 byte, bool garbled)
{
    // A byte framed at the wrong parity is sampled a bit out of place.
    if (garbled)
        byte = static_cast<quint8>((byte << 1) | 0x01);
    // The first three states act on each byte and return; all other states collect a block first.
    switch (m_state) {
    case State::WaitSync:
        // Until it has measured the line on 0x7F, the part hears nothing else.
        if (byte == kSync) {
            const Fault fault = takeFault(Step::Sync);
            if (fault != Kind::Nack)
                m_state = State::Command;
            reply(true, {}, 0, fault);
        }
        return;
    case State::Command:
        // A repeated synchronisation byte is acknowledged again: 0x7F is no command, and a
        // client that connects a second time must not find the part deaf.
        if (byte == kSync) {
            reply(true, {}, 0, takeFault(Step::Sync));
            return;
        }
        m_command = byte;
        m_state = State::Complement;
        return;
    case State::Complement:
        // Whatever the complement, the next byte is read as a command again.
        m_state = State::Command;
        if (byte != quint8(~m_command)) {
            reply(false);
            return;
        }
        command(m_command);
        return;
    default:
        break;
    }

    m_collect.append(char(byte));
    if (m_collect.size() < m_need)
        return;
    const QByteArray got = m_collect;
    m_collect.clear();
    switch (m_state) {
    case State::Address:
        // State returns to Command before addressDone, which moves it on only when the address is
        // accepted.
        m_state = State::Command;
        if (xorOf(got.left(4)) != quint8(got.at(4))) {
            reply(false);
            return;
        }
        m_address = bigEndian32(got);
        addressDone();
        return;
    case State::WriteLength:
        // N, then N + 1 data bytes and the checksum.
        m_state = State::WriteData;
        // N stays at the front of the block, so m_need counts it as well: N = 0xFF needs 258
        // bytes, namely N, 256 data bytes and the checksum.
        m_collect = got;
        m_need = 1 + quint8(got.at(0)) + 1 + 1;
        return;
    case State::WriteData: {
        m_state = State::Command;
        const quint32 length = quint8(got.at(0)) + 1;
        // The checksum covers N and the data.
        bool ok = xorOf(got.left(1 + length)) == quint8(got.at(1 + length));
        const bool toFlash = flashRange(m_address, length);
        if (ok && toFlash) {
            const QByteArray target = m_flash.mid(m_address - kFlashStart, length);
            // Flash takes a write only where it is erased.
            ok = target.count(char(0xFF)) == target.size();
        } else if (ok) {
            // A block that is not wholly in flash must start in RAM and fit there.
            ok = m_address >= kRamStart && readableRange(m_address, length);
        }
        // A fault is consumed only by a valid request; an invalid one is simply refused.
        const Fault fault = ok ? takeFault(Step::WriteData) : Fault();
        if (ok && fault != Kind::Nack) {
            QByteArray data = got.mid(1, length);
            if (fault == Kind::Corrupt)
                data[0] = char(data.at(0) ^ 0x01);
            if (toFlash)
                m_flash.replace(m_address - kFlashStart, length, data);
            else
                m_ram.replace(m_address - kRamStart, length, data);
        }
        // The time counts half-words rounded up: 256 bytes are 128 half-words, or 6.72 ms, and 3
        // bytes are two half-words.
        const qint64 busy = toFlash && ok ? qint64((length + 1) / 2) * kHalfWordProgramNs : 0;
        reply(ok, {}, busy, fault);
        return;
    }
    case State::ReadLength: {
        m_state = State::Command;
        const quint32 length = quint8(got.at(0)) + 1;
        // The second byte must be the complement of N, and the whole read must lie in flash or in
        // RAM.
        const bool ok
            = quint8(got.at(1)) == quint8(~quint8(got.at(0))) && readableRange(m_address, length);
        QByteArray data;
        if (ok) {
            data = m_address >= kRamStart ? m_ram.mid(m_address - kRamStart, length)
                                          : m_flash.mid(m_address - kFlashStart, length);
        }
        reply(ok, data);
        return;
    }
    case State::EraseCount:
        m_state = State::ErasePages;
        m_collect = got;
        // Global: the checksum 0x00; otherwise N + 1 page numbers and the checksum.
        m_need = quint8(got.at(0)) == 0xFF ? 2 : quint8(got.at(0)) + 3;
        return;
    case State::ErasePages: {
        m_state = State::Command;
        const quint8 n = quint8(got.at(0));
        const bool global = n == 0xFF;
        // A page list is accepted only when N, the pages and the checksum together give 0 under
        // exclusive-or.
        const bool ok = global ? quint8(got.at(1)) == 0x00 : xorOf(got) == 0;
        const Fault fault = ok ? takeFault(Step::EraseRequest) : Fault();
        qint64 busy = 0;
        if (ok && fault != Kind::Nack) {
            if (global) {
                m_flash.fill(char(0xFF));
                busy = kMassEraseNs;
            } else {
                // Page numbers here are single bytes.
                for (int i = 1; i <= n + 1; ++i)
                    erasePage(quint8(got.at(i)));
                busy = qint64(n + 1) * kPageEraseNs;
            }
        }
        reply(ok, {}, busy, fault);
        return;
    }
    case State::ExtendedCount:
        m_state = State::ExtendedPages;
        m_collect = got;
        // A count of 0xFFF0 or more is a special code and needs the two code bytes plus a
        // checksum. Otherwise the block is the count, two bytes per page and a checksum: a count
        // of 0 needs 5 bytes.
        m_need = got.at(0) == char(0xFF) && quint8(got.at(1)) >= 0xF0
            ? 3
            : 2 + 2 * (((quint8(got.at(0)) << 8) | quint8(got.at(1))) + 1) + 1;
        return;
    case State::ExtendedPages: {
        m_state = State::Command;
        const int n = (quint8(got.at(0)) << 8) | quint8(got.at(1));
        // Special codes: 0xFFFF mass erase, 0xFFFE bank 1, 0xFFFD bank 2 (one bank here).
        const bool special = n >= 0xFFF0;
        // Special codes below 0xFFFD are refused. The accepted ones all erase the whole flash,
        // since there is only one bank.
        const bool ok = xorOf(got) == 0 && (!special || n >= 0xFFFD);
        const Fault fault = ok ? takeFault(Step::EraseRequest) : Fault();
        qint64 busy = 0;
        if (ok && fault != Kind::Nack) {
            if (special) {
                m_flash.fill(char(0xFF));
                busy = kMassEraseNs;
            } else {
                for (int i = 0; i <= n; ++i)
                    erasePage((quint8(got.at(2 + 2 * i)) << 8) | quint8(got.at(3 + 2 * i)));
                busy = qint64(n + 1) * kPageEraseNs;
            }
        }
        reply(ok, {}, busy, fault);
        return;
    }
    default:
        m_state = State::Command;
        return;
    }
}

void SimulatedBootloader::command(quint8 code)
{
    const bool known = code == kCmdGet || code == kCmdGetVersion || code == kCmdGetId
        || code == kCmdReadMemory || code == kCmdGo || code == kCmdWriteMemory || code == kCmdErase
        || code == kCmdExtendedErase;
    // An unknown code is refused without consuming a fault, and the state has already returned to
    // Command.
    if (!known) {
        reply(false);
        return;
    }
    const Fault fault = takeFault(Step::Command);
    if (fault == Kind::Nack) {
        reply(false);
        return;
    }
    // Only accepted commands are logged.
    m_commands.append(char(code));
    QByteArray then;
    switch (code) {
    case kCmdGet:
        // Get answers with a count byte, the bootloader version, the listed codes and a closing
        // ACK.
        then.append(char(sizeof kListedCommands));
        then.append(char(kBootloaderVersion));
        for (const quint8 c : kListedCommands)
            then.append(char(c));
        then.append(char(kAck));
        break;
    case kCmdGetVersion:
        // Get Version and Get ID return fixed bytes, and the state stays Command.
        then = QByteArray("\x22\x00\x00\x79", 4);
        break;
    case kCmdGetId:
        then = QByteArray("\x01\x04\x10\x79", 4);
        break;
    case kCmdReadMemory:
    case kCmdGo:
    case kCmdWriteMemory:
        m_state = State::Address;
        m_need = 5;
        break;
    case kCmdErase:
        m_state = State::EraseCount;
        m_need = 1;
        break;
    case kCmdExtendedErase:
        m_state = State::ExtendedCount;
        m_need = 2;
        break;
    default:
        break;
    }
    // Each following block starts empty.
    m_collect.clear();
    reply(true, then, 0, fault);
}

void SimulatedBootloader::addressDone()
{
    // The address is checked only for its first byte; the length is checked once the data or count
    // arrives.
    Step step = Step::None;
    bool ok = false;
    switch (m_command) {
    case kCmdWriteMemory:
        step = Step::WriteAddress;
        ok = readableRange(m_address, 1);
        break;
    case kCmdReadMemory:
        step = Step::ReadAddress;
        ok = readableRange(m_address, 1);
        break;
    case kCmdGo:
        step = Step::GoAddress;
        ok = readableRange(m_address, 1);
        break;
    default:
        break;
    }
    const Fault fault = ok ? takeFault(step) : Fault();
    if (fault == Kind::Nack || !ok) {
        reply(false, {}, 0, fault);
        return;
    }
    // Go needs no further bytes, so its state stays Command.
    if (m_command == kCmdWriteMemory) {
        m_state = State::WriteLength;
        m_need = 1;
    } else if (m_command == kCmdReadMemory) {
        m_state = State::ReadLength;
        m_need = 2;
    }
    reply(true, {}, 0, fault);
    // The check runs after the answer, so a Silence or Garbage fault on Go still lets the firmware
    // start; Go to any other address is acknowledged and stays in the bootloader.
    if (m_command == kCmdGo && m_address == kFlashStart && vectorTableValid()) {
        // The part leaves its bootloader for the firmware; a bad table would crash it, which
        // the simulation shows as staying in the bootloader.
        m_started = true;
        m_state = State::WaitSync;
    }
}
