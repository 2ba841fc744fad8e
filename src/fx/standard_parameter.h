#pragma once

#include <QString>
#include <QtGlobal>

// A parameter that only the effect settings window controls. Plain record; the fields that no
// operation uses are kept so the record matches what presets and the status block describe.
class standard_parameter {
public:
    standard_parameter(const QString &name, quint16 initialAddress, quint8 addressCount)
        : num_of_addresses(addressCount), parameter_name(name), address(initialAddress)
    {
    }

    bool is_assigned = false;
    quint8 num_of_addresses = 1;
    QString parameter_name;
    quint8 parameter_type = 0;
    bool control_type = false;
    // The word last sent, decoded from the pedal or loaded from a preset.
    quint32 value = 0;
    // Signal-processor address, read from the algorithm image's address table.
    quint16 address = 0x0000;
};
