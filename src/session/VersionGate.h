#pragma once

#include <QString>
#include <QStringList>

// Whether the pedal's firmware and algorithm are new enough to be worked with (at least the
// newest the editor carries), and what the player is told when they are not.
class VersionGate {
public:
    static const QString kLegacyUpgradeInstructions;
    // An effect chosen while linked before any status was read.
    static const QString kAlgorithmNotRead;

    enum class Verdict {
        Accepted,
        FirmwareTooOld,
        AlgorithmNotRead, // no status read yet
        AlgorithmUnreadable, // not binary-coded decimal
        AlgorithmTooOld,
    };

    VersionGate(int latestFirmware, int latestAlgorithm);

    Verdict checkFirmware(int firmware) const;
    // algorithmText as the pedal reported it ("0013"), or empty before any status was read.
    Verdict checkAlgorithm(const QString &algorithmText) const;
    // The messages shown, one after the other, for a verdict other than Accepted.
    QStringList messages(Verdict verdict, const QString &algorithmText) const;

private:
    int m_latestFirmware;
    int m_latestAlgorithm;
};
