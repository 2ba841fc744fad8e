#pragma once

#include "session/StatusBlock.h"

#include <QString>

#include <optional>

class MessageExchange;
class ConsoleLog;
class Dialogs;

// The status request that opens every link: asks the pedal for its status block and reads its
// versions and effect number. A block that did not come whole is never decoded.
class StatusRequest
{
public:
    static constexpr int kStatusBlockSize = StatusBlock::kSize;

    // Messages shown when no usable block came back.
    static const QString kNoReply;
    static const QString kQueryFailed;
    static const QString kIncomplete; // %1: values received
    static const QString kNotBcd; // %1: what was read, %2: which field

    enum class Outcome {
        Read,       // a whole block came and is in block
        NoReply,    // nothing came within the time limit
        Failed,     // the bridge failed, or the reply was unreadable (the player was told)
        Incomplete, // fewer than kStatusBlockSize values
        Busy,       // another exchange was waiting for its reply; nothing was sent
        Interrupted, // the link was closed during the request; nothing is said
        BootloaderRefused, // only the bootloader's refusal came (0x1F); nothing is said
        InBootloader, // no status, but the bootloader answered its synchronisation: the pedal
                      // waits there for firmware (LinkSession finds this; nothing is said)
    };

    struct Result
    {
        Outcome outcome = Outcome::NoReply;
        std::optional<StatusBlock> block; // with Read only
    };

    StatusRequest(MessageExchange &exchange, ConsoleLog &log, Dialogs &dialogs);

    // Sends the request, waits for the block, reads it and logs its head. The periodic read is off
    // when this returns; the caller turns it on again when it accepts the block.
    // With quietNoReply, a request that got no answer says nothing either: the caller may
    // look for the pedal elsewhere first (in its bootloader) and tell kNoReply itself.
    Result run(int latestFirmware, bool quietNoReply = false);

    // Reads text as a decimal number: the algorithm version "0013" as 13. Hexadecimal
    // letters (a byte that is not binary-coded decimal) make it fail.
    static bool readDecimal(const QString &text, int &value);

private:
    MessageExchange &m_exchange;
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
};
