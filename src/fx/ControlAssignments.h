#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>

class DeviceLink;
class Dialogs;
class ParameterTable;
class UsbTransport;

// The parameters the pedal's control inputs drive and what its remote footswitch input does:
// which parameter each input may take, the choice shown in each of the five lists (item 0 is
// "Not Assigned"), the assignment message built from them, and the lists' items for the
// assignments the pedal reports.
class ControlAssignments {
public:
    // Slots in the order of the status block and the message.
    enum Slot { ControlI, ControlII, ControlIII, ControlIV, RemoteFootswitch };
    static constexpr int kSlots = 5;
    // Remote footswitch words, by item: not assigned, bypass, change preset.
    static constexpr std::array<quint16, 3> kRemoteWords { 0xFFFF, 0xFFFE, 0xFFFD };
    static constexpr int kMessageBytes = 16;
    static const QString kUploadQuestion;

    // The status words a control input may take, in its list's order after "Not Assigned":
    // Control I and II the continuous parameters, III and IV the on/off ones; none for the
    // remote, whose items are its words.
    static const QList<int> &candidates(int slot);
    // Whether a list's item names a parameter that needs a tuning stored before it may be
    // assigned (the note cuts, on Control III and IV).
    static bool needsTuning(int slot, int item);

    // The item list slot now shows.
    void select(int slot, int item);
    int item(int slot) const { return m_items.at(std::size_t(slot)); }
    // Entry s is true while list s shows an item other than "Not Assigned".
    std::array<bool, kSlots> ControlAssigned() const;

    // "04", the five flags, the four inputs' parameter addresses (FFFF when not assigned) and
    // the remote's word.
    QString message(const ParameterTable &parameters) const;

    // Puts the message text into the transmit buffer, asks kUploadQuestion and writes it
    // unless the answer is No or the pedal was unlinked while the question was open. Returns
    // whether it was written.
    static bool upload(
        const QString &text, UsbTransport &transport, Dialogs &dialogs, const DeviceLink &link);

    // The items each list selects, in turn, to show the assignments the pedal reports: item 0
    // for an input not assigned; for an assigned one each candidate at the reported address
    // in list order (so of records sharing an address the last one stays shown), nothing
    // when none matches. Marks exactly the matched records is_assigned.
    static std::array<QList<int>, kSlots> reported(const std::array<bool, kSlots> &assigned,
        const std::array<quint16, kSlots> &words, ParameterTable &parameters);

private:
    std::array<int, kSlots> m_items {};
};
