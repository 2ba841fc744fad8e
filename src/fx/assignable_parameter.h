#pragma once

#include <QString>
#include <QtGlobal>

// A parameter that can also be assigned to one of the pedal's control inputs. Its name is
// also the text of its entries in the assignment lists, which find it by that text.
class assignable_parameter {
public:
    assignable_parameter(const QString &name, quint16 initialAddress, bool assigned)
        : address(initialAddress), is_assigned(assigned), parameter_name(name)
    {
    }

    // 0xFFFF until an algorithm image's address table has been read.
    quint16 address = 0xFFFF;
    // Kept up to date by the decoding of the pedal's assignments.
    bool is_assigned = false;
    QString parameter_name;
    bool control_type = false;
    quint32 value = 0;
};
