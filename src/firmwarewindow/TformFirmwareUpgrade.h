#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;
struct EditorContext;
class FirmwareUpgrade;

// The firmware window: the player picks a carried image and starts the upgrade; the upgrade
// itself (src/firmware) runs the bootloader and says how it went.
class TformFirmwareUpgrade : public QWidget {
    Q_OBJECT
public:
    explicit TformFirmwareUpgrade(EditorContext &context, QWidget *parent = nullptr);
    ~TformFirmwareUpgrade() override;

    FirmwareUpgrade &upgrade() { return *m_upgrade; }
    bool isUpgrading() const;
    // Asks the player whether to stop a running upgrade; true when asked to stop. The upgrade
    // then ends at the next chunk.
    bool askToStop();

    QComboBox *cmbFirmwareChoose = nullptr;
    QPushButton *btnUpgradeFirmware = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    // Reads every chunk back before Go; ticked unless the player wants the faster upgrade.
    QCheckBox *chkReadBack = nullptr;

    QString SelectedFirmwareName;
    int SelectedFirmwareVersion = 0;

public slots:
    void btnUpgradeFirmwareClick();
    void FirmwareSelect(int index);

signals:
    // Every step was acknowledged and the pedal was started: the main window reads its status.
    void upgradeCompleted();
    // An upgrade started or ended, however it ended.
    void upgradeRunning(bool running);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    void FormClose();

    EditorContext &m_context;
    FirmwareUpgrade *m_upgrade = nullptr;
    bool m_shownBefore = false;
    bool m_hideWhenEnded = false;
};
