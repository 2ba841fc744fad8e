/*
 * Builds a fixed-size window with a carried-image list, a read-back check box, a start button and
 * a progress bar, and hands the work to a FirmwareUpgrade that it owns. The upgrade's progress
 * signals drive the bar directly, and its runningChanged signal disables the controls and is
 * passed on as upgradeRunning. Each time the window is shown, the last carried image is selected,
 * which logs its version. The start button calls run, which returns only once the upgrade has
 * ended, so closeEvent and askToStop can arrive while that call is still open. Closing when no
 * upgrade runs resumes the session's polling.
 */
#include "firmwarewindow/TformFirmwareUpgrade.h"

#include "editor/EditorContext.h"
#include "log/ConsoleLog.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareTexts.h"
#include "firmware/FirmwareUpgrade.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "platform/Dialogs.h"
#include "session/LinkSession.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {
// Wide enough for "Firmware Upgrade" in a window manager's title bar beside its buttons.
constexpr int kClientWidth = 260;
constexpr int kClientHeight = 140;
constexpr int kMargin = 10;
// 260 - 2 x 10 = 240, so each control spans the window with a 10-pixel margin on both sides.
constexpr int kControlWidth = kClientWidth - 2 * kMargin;
} // namespace

TformFirmwareUpgrade::TformFirmwareUpgrade(EditorContext &context, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("TformFirmwareUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    setFixedSize(kClientWidth, kClientHeight);
    // It is parented to this window, and it must exist before the connects below use it.
    m_upgrade = new FirmwareUpgrade(
        context.transport, context.exchange, context.log, context.dialogs, this);

    cmbFirmwareChoose = new QComboBox(this);
    cmbFirmwareChoose->setObjectName(QStringLiteral("cmbFirmwareChoose"));
    cmbFirmwareChoose->setGeometry(kMargin, 10, kControlWidth, 24);
    // There is one entry per carried version, in the order carriedVersions gives; FormShow selects
    // the last entry.
    for (const int version : FirmwareImage::carriedVersions())
        cmbFirmwareChoose->addItem(FirmwareImage::carriedName(version));

    chkReadBack = new QCheckBox(QStringLiteral("Read back and compare"), this);
    chkReadBack->setObjectName(QStringLiteral("chkReadBack"));
    chkReadBack->setToolTip(QStringLiteral(
        "Reads every piece back from the pedal and compares it before the new firmware starts"));
    chkReadBack->setGeometry(kMargin, 40, kControlWidth, 22);
    chkReadBack->setChecked(true);

    btnUpgradeFirmware = new QPushButton(QStringLiteral("Upgrade Firmware"), this);
    btnUpgradeFirmware->setObjectName(QStringLiteral("btnUpgradeFirmware"));
    btnUpgradeFirmware->setGeometry(kMargin, 68, kControlWidth, 28);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(kMargin, 106, kControlWidth, 20);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setValue(0);

    // The new index goes to FirmwareSelect, which reads the selected name and version back from
    // the list.
    connect(cmbFirmwareChoose, &QComboBox::currentIndexChanged, this,
        &TformFirmwareUpgrade::FirmwareSelect);
    connect(btnUpgradeFirmware, &QPushButton::clicked, this,
        &TformFirmwareUpgrade::btnUpgradeFirmwareClick);
    connect(m_upgrade, &FirmwareUpgrade::progressMaximum, ProgressBar1, &QProgressBar::setMaximum);
    connect(m_upgrade, &FirmwareUpgrade::progress, ProgressBar1, &QProgressBar::setValue);
    // The owner sees the same change through upgradeRunning, both when an upgrade starts and when
    // it ends.
    connect(m_upgrade, &FirmwareUpgrade::runningChanged, this, [this](bool running) {
        // Nothing here may start a second exchange while the upgrade waits for the pedal.
        btnUpgradeFirmware->setEnabled(!running);
        cmbFirmwareChoose->setEnabled(!running);
        chkReadBack->setEnabled(!running);
        emit upgradeRunning(running);
    });
}

TformFirmwareUpgrade::~TformFirmwareUpgrade() = default;

bool TformFirmwareUpgrade::isUpgrading() const
{
    return m_upgrade->isRunning();
}

void TformFirmwareUpgrade::showEvent(QShowEvent *event)
{
    // The window is centred on its first showing only, so later showings keep wherever the player
    // moved it; with no primary screen it stays where it is.
    if (!m_shownBefore) {
        m_shownBefore = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
    FormShow();
}

void TformFirmwareUpgrade::FormShow()
{
    const int last = cmbFirmwareChoose->count() - 1;
    // When the last entry is already current, setCurrentIndex would emit no currentIndexChanged,
    // so FirmwareSelect is called directly to log again; with an empty list both indexes are -1
    // and FirmwareSelect returns at once.
    if (cmbFirmwareChoose->currentIndex() == last)
        FirmwareSelect(last);
    else
        cmbFirmwareChoose->setCurrentIndex(last);
}

void TformFirmwareUpgrade::FirmwareSelect(int index)
{
    if (index < 0)
        return;
    SelectedFirmwareName = cmbFirmwareChoose->itemText(index);
    // A name that versionFromName cannot read keeps the previous SelectedFirmwareVersion, which
    // starts at 0.
    if (const auto version = FirmwareImage::versionFromName(SelectedFirmwareName))
        SelectedFirmwareVersion = *version;
    m_context.log.ConsolePrint(
        QStringLiteral("Firmware Version(DEC): %1").arg(SelectedFirmwareVersion));
    m_context.log.ConsolePrint(SelectedFirmwareName);
}

bool TformFirmwareUpgrade::askToStop()
{
    if (!isUpgrading())
        return false;
    if (m_context.dialogs.confirm(FirmwareTexts::kStopQuestion) != Dialogs::Answer::Yes)
        return false;
    // The upgrade may have ended while the question was open.
    if (!isUpgrading())
        return false;
    // This does not end run here; the client stops at the next chunk and run then returns.
    m_upgrade->requestStop();
    return true;
}

void TformFirmwareUpgrade::closeEvent(QCloseEvent *event)
{
    // The close is ignored whether or not the player agrees; m_hideWhenEnded lets the click
    // handler hide the window once run returns.
    if (isUpgrading()) {
        // The window stays until the upgrade has stopped between two steps.
        if (askToStop())
            m_hideWhenEnded = true;
        event->ignore();
        return;
    }
    FormClose();
    QWidget::closeEvent(event);
}

void TformFirmwareUpgrade::FormClose()
{
    m_context.session.resumePolling();
}

void TformFirmwareUpgrade::btnUpgradeFirmwareClick()
{
    // A press while any exchange is running does nothing.
    if (isUpgrading() || m_context.session.isBusy())
        return;
    // After a pulled cable (or Unlink) there is no bootloader to write to until the pedal is
    // linked again with the mode on.
    if (!m_context.session.isLinked() || m_context.session.lineLost()) {
        m_context.dialogs.message(FirmwareTexts::kUpgradeNeedsLink);
        return;
    }
    // Cleared so that a stop requested during an earlier run cannot hide the window after this
    // one.
    m_hideWhenEnded = false;
    const FirmwareUpgrade::Outcome outcome
        = m_upgrade->run(SelectedFirmwareName, SelectedFirmwareVersion, chkReadBack->isChecked());
    // The bar is reset for every outcome, including Completed.
    ProgressBar1->setValue(0);
    if (outcome == FirmwareUpgrade::Outcome::Completed) {
        hide();
        emit upgradeCompleted();
        return;
    }
    // Anything else leaves the window ready to run the upgrade again at once.
    if (m_hideWhenEnded) {
        hide();
        FormClose();
    }
}
