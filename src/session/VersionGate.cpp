/*
 * Decides whether the firmware and algorithm a pedal reports are at least the newest versions
 * given at construction, and turns each refusal into the messages the player is shown one after
 * another. Callers check first, then pass the verdict, with the same algorithm text, to messages.
 */
#include "session/VersionGate.h"

#include "link/StatusRequest.h"

const QString VersionGate::kLegacyUpgradeInstructions = QStringList {
    QStringLiteral("If current firmware is below 9 follow legacy firmware upgrade mode:"),
    QStringLiteral("1) close editor application and disconnect pedal from USB"),
    QStringLiteral("2) hold shift button while connecting pedal to USB"),
    QStringLiteral("3) start application, check Firmware Upgrade Mode in Firmware Upgrade menu"),
    QStringLiteral("4) clink Link under Connection menu"),
    QStringLiteral("5) go to Firmware Upgrade menu again and select Firmware Upgrade"),
    QString(),
    QStringLiteral(
        "If current firmware is 9 or above go to Firmware Upgrade menu and follow instructions."),
}.join(QStringLiteral("\r\n"));

const QString VersionGate::kAlgorithmNotRead = QStringLiteral(
    "The pedal's algorithm version has not been read yet, so the effect was not opened. Choose "
    "Request to read the pedal's status, then choose the effect again.");

VersionGate::VersionGate(int latestFirmware, int latestAlgorithm)
    : m_latestFirmware(latestFirmware), m_latestAlgorithm(latestAlgorithm)
{
}

VersionGate::Verdict VersionGate::checkFirmware(int firmware) const
{
    // Only strictly older is refused: with a newest of 9, firmware 8 is too old and 9 or later is
    // accepted.
    return firmware < m_latestFirmware ? Verdict::FirmwareTooOld : Verdict::Accepted;
}

VersionGate::Verdict VersionGate::checkAlgorithm(const QString &algorithmText) const
{
    // Empty text is tested before parsing, so a session that never read a status is told to choose
    // Request instead of being shown a format error.
    if (algorithmText.isEmpty())
        return Verdict::AlgorithmNotRead;
    int algorithm = 0;
    if (!StatusRequest::readDecimal(algorithmText, algorithm))
        return Verdict::AlgorithmUnreadable;
    return algorithm < m_latestAlgorithm ? Verdict::AlgorithmTooOld : Verdict::Accepted;
}

QStringList VersionGate::messages(Verdict verdict, const QString &algorithmText) const
{
    switch (verdict) {
    case Verdict::Accepted:
        break;
    case Verdict::FirmwareTooOld:
        // Two messages: the version to upgrade to, then the SHIFT-held legacy steps.
        return { QStringLiteral("A firmware upgrade is required. Upgrade to Firmware %1")
                     .arg(m_latestFirmware),
            kLegacyUpgradeInstructions };
    case Verdict::AlgorithmNotRead:
        return { kAlgorithmNotRead };
    case Verdict::AlgorithmUnreadable:
        return { StatusRequest::kNotBcd.arg(algorithmText, QStringLiteral("algorithm version")) };
    case Verdict::AlgorithmTooOld:
        // The newest algorithm follows a literal "00", so a newest of 13 reads "Upload Brumo MK3
        // 0013".
        return { QStringLiteral(
            "Upload the latest version of Brumo MK3 algorithm:\r\nUpload Brumo MK3 00%1")
                .arg(m_latestAlgorithm) };
    }
    // Accepted breaks out to here: an empty list, nothing to show.
    return {};
}
