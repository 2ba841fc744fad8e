#pragma once

#include <QString>
#include <QtGlobal>

// Flags and values that several windows share: what the pedal reported, what is selected, and
// whether the controls are being filled from the pedal.
struct EditorState
{
    // While true, the effect window's guarded controls do not send their changes.
    bool LoadingFromDevice = false;
    // Tuning number (item of the tuning list) and semitone offset.
    quint8 CurrentTuning = 0;
    qint8 SemitoneVariation = 0;
    quint16 FootswitchMode = 0;
    quint8 InstrumentRangeCode = 0;
    // The effect list entry last loaded.
    QString SelectedEffectName;
    // What the last status request read from the pedal.
    QString DeviceFirmwareVersion = QStringLiteral("0");
    QString DeviceAlgorithmVersion;
    QString DeviceEffectNumber;
    // The newest versions the editor carries.
    int LatestFirmwareVersion = 12;
    int LatestAlgorithmVersion = 0;
    // The look on screen (WindowStyles' number), or -1 when none of the carried looks is.
    int Look = -1;
};
