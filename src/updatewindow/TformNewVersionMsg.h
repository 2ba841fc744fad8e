#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class SettingsFiles;
class Dialogs;
class Shell;
class UpdateServer;
class VersionCheck;

// The new-version notice: both versions, Update Now, What's New? and the choice not to be told
// again at start-up. The player closes it; the editor never does.
class TformNewVersionMsg : public QWidget {
    Q_OBJECT
public:
    TformNewVersionMsg(const QString &currentAppVersion, const VersionCheck &check,
        const UpdateServer &server, SettingsFiles &settings, Shell &shell, Dialogs &dialogs,
        std::function<void()> launchUpdater);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *btnLaunchUpdate = nullptr;
    QPushButton *btnSeeWhatsNew = nullptr;
    QCheckBox *CheckBox1 = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btnSeeWhatsNewClick();
    void CheckBox1Change(bool checked);

    const QString &m_currentAppVersion;
    const VersionCheck &m_check;
    const UpdateServer &m_server;
    SettingsFiles &m_settings;
    Shell &m_shell;
    Dialogs &m_dialogs;
};
