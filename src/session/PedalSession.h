#pragma once

#include "algorithms/ResourceLines.h"
#include "algorithms/ResourceLoader.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "link/DeviceLink.h"
#include "link/MessageExchange.h"
#include "link/StatusRequest.h"
#include "link/UsbTransport.h"
#include "session/Sound.h"
#include "session/StatusBlock.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

class ConsoleLog;
class Dialogs;
class FtdiBridge;

// A window-free session with the pedal: the same transport, line settings, status request and
// parameter messages the editor uses, without the windows. Failures are told through Dialogs
// (as in the editor) and named in the return value for the caller.
class PedalSession {
public:
    PedalSession(FtdiBridge &bridge, Dialogs &dialogs, ConsoleLog &log);
    ~PedalSession();

    struct BridgeInfo {
        QString description;
        QString serial;
    };
    // The bridges the backend lists, in its order.
    QList<BridgeInfo> bridges();

    // Opens the bridge with this serial number, or without one the last bridge listed (as the
    // editor picks at start-up), at the pedal's line settings. False with the reason in why.
    bool link(const QString &serial, QString *why);
    bool isLinked() const { return m_link.Linked; }
    void unlink();

    // Asks for the status block and reads it; nothing, with the reason, when no whole block came.
    std::optional<StatusBlock> readStatus(QString *why);

    // Takes the parameter addresses from the algorithm image of the effect the block names,
    // after checking that the pedal runs the newest firmware and algorithm, as the editor does
    // before it opens its effect window. False with the reason in why.
    bool prepareParameters(const StatusBlock &block, QString *why);
    const ParameterTable &parameters() const { return m_parameters; }

    // Sends one parameter write (01 address word) at once; false when the bridge failed.
    bool write(const Sound::Write &write);

    // The newest firmware and algorithm the editor carries.
    static int latestFirmwareVersion();
    std::optional<int> latestAlgorithmVersion();

private:
    ConsoleLog &m_log;
    Dialogs &m_dialogs;
    UsbTransport m_transport;
    MessageExchange m_exchange;
    DeviceLink m_link;
    StatusRequest m_statusRequest;
    ResourceLines m_lines;
    ResourceLoader m_resources;
    ParameterTable m_parameters;
    ParameterWriter m_writer;
};
