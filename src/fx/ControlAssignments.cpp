#include "fx/ControlAssignments.h"

#include "fx/ParameterControls.h"
#include "fx/ParameterTable.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "platform/HexText.h"

namespace {

using PT = ParameterTable;

bool isInput(int slot)
{
    // These are slots 0 to 3; slot 4, the remote, is matched by its word instead.
    return slot >= ControlAssignments::ControlI && slot <= ControlAssignments::ControlIV;
}

} // namespace

const QString ControlAssignments::kUploadQuestion = QStringLiteral("Upload Assignments?");

const QList<int> &ControlAssignments::candidates(int slot)
{
    // Function-local statics, so the references that candidates returns stay valid for the whole
    // program.
    static const QList<int> continuous { PT::InputLevel, PT::FirstHarmonicPitch, PT::WaveClip,
        PT::DryHPF, PT::NoiseGateThreshold };
    static const QList<int> onOff { PT::DominantNotesCut, PT::HighNotesCut, PT::LimitRangeUP,
        PT::NoiseGateStatus };
    static const QList<int> none;
    if (slot == ControlI || slot == ControlII)
        return continuous;
    if (slot == ControlIII || slot == ControlIV)
        return onOff;
    return none;
}

bool ControlAssignments::needsTuning(int slot, int item)
{
    const QList<int> &words = candidates(slot);
    return (slot == ControlIII || slot == ControlIV) && item > 0 && item <= words.size()
        && ParameterControls::needsTuning(words.at(item - 1));
}

void ControlAssignments::select(int slot, int item)
{
    // at throws std::out_of_range for a slot outside 0 to 4.
    m_items.at(std::size_t(slot)) = item;
}

std::array<bool, ControlAssignments::kSlots> ControlAssignments::ControlAssigned() const
{
    std::array<bool, kSlots> assigned {};
    for (int slot = 0; slot < kSlots; ++slot)
        assigned[std::size_t(slot)] = item(slot) > 0;
    return assigned;
}

QString ControlAssignments::message(const ParameterTable &parameters) const
{
    // Length check: "04" (2) + five flags (10) + four addresses (16) + the remote word (4) = 32
    // hex digits, which makes the 16 bytes of kMessageBytes.
    QString text = QStringLiteral("04");
    for (bool flag : ControlAssigned())
        text += flag ? QStringLiteral("01") : QStringLiteral("00");
    for (int slot = ControlI; slot <= ControlIV; ++slot) {
        const QList<int> &words = candidates(slot);
        const int shown = item(slot);
        // An address never read from an image (0xFFFF) goes out as it is.
        const quint16 address
            = shown > 0 && shown <= words.size() ? parameters.address(words.at(shown - 1)) : 0xFFFF;
        text += hexText(address, 4);
    }
    const int remote = item(RemoteFootswitch);
    // An item outside 1 to 2 goes out as item 0's word 0xFFFF, "not assigned".
    const bool known = remote > 0 && remote < int(kRemoteWords.size());
    return text + hexText(kRemoteWords.at(known ? std::size_t(remote) : 0), 4);
}

bool ControlAssignments::upload(
    const QString &text, UsbTransport &transport, Dialogs &dialogs, const DeviceLink &link)
{
    // The message keeps its own bytes while the question is open: timers run meanwhile, and
    // the dial throttle writes through TransmitBuffer.
    QByteArray message(kMessageBytes, '\0');
    MessageExchange::hexToBytes(text, message);
    MessageExchange::hexToBytes(text, transport.TransmitBuffer);
    if (dialogs.confirm(kUploadQuestion) == Dialogs::Answer::No)
        return false;
    // The question ran its own event loop: the player may have unlinked meanwhile.
    if (!link.isLinked())
        return false;
    transport.WriteBytes(message);
    return true;
}

std::array<QList<int>, ControlAssignments::kSlots> ControlAssignments::reported(
    const std::array<bool, kSlots> &assigned, const std::array<quint16, kSlots> &words,
    ParameterTable &parameters)
{
    // Every mark is cleared first, so records matched by an earlier report do not stay marked.
    for (assignable_parameter &record : parameters.assignables())
        record.is_assigned = false;
    std::array<QList<int>, kSlots> items;
    for (int slot = 0; slot < kSlots; ++slot) {
        const std::size_t s = std::size_t(slot);
        if (!assigned[s]) {
            items[s] = { 0 };
            continue;
        }
        if (!isInput(slot)) {
            // The remote's word names its item; no record is marked.
            for (int item = 1; item < int(kRemoteWords.size()); ++item) {
                // The loop has no break: the remote words are distinct, so at most one item
                // matches, and an unknown word leaves the list empty.
                if (words[s] == kRemoteWords.at(std::size_t(item)))
                    items[s] = { item };
            }
            continue;
        }
        const QList<int> &candidateWords = candidates(slot);
        for (int i = 0; i < candidateWords.size(); ++i) {
            // Every candidate at the reported address is appended and marked, so records that
            // share an address give several items.
            assignable_parameter *record = parameters.assignable(candidateWords.at(i));
            if (record->address == words[s]) {
                items[s].append(i + 1);
                record->is_assigned = true;
            }
        }
    }
    return items;
}
