/*
 * Builds the new-version notice with fixed geometry, fills its two labels each time it is shown,
 * and routes its buttons and checkbox. Update Now calls the launcher given at construction, What's
 * New? opens the server's page through the shell, and ticking the checkbox writes "NO" to the
 * show-message setting. The form holds references, not copies, to the version text, check, server,
 * settings, shell and dialogs, so each of them must outlive it.
 */
#include "updatewindow/TformNewVersionMsg.h"

#include "platform/Dialogs.h"

#include "editor/SettingsFiles.h"
#include "platform/Shell.h"
#include "update/UpdateServer.h"
#include "update/UpdateTexts.h"
#include "update/VersionCheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

TformNewVersionMsg::TformNewVersionMsg(const QString &currentAppVersion, const VersionCheck &check,
    const UpdateServer &server, SettingsFiles &settings, Shell &shell, Dialogs &dialogs,
    std::function<void()> launchUpdater)
    : m_currentAppVersion(currentAppVersion),
      m_check(check),
      m_server(server),
      m_settings(settings),
      m_shell(shell),
      m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TformNewVersionMsg"));
    setWindowTitle(QStringLiteral("New Version"));
    // A fixed frame with only the system menu and minimise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The frame is fixed at 268 by 151 pixels and every child below is placed by absolute geometry
    // inside it; the labels, for example, run from x 4 to x 264.
    setFixedSize(268, 151);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(4, 12, 260, 20);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(4, 40, 260, 20);

    btnLaunchUpdate = new QPushButton(UpdateTexts::kUpdateNow, this);
    btnLaunchUpdate->setObjectName(QStringLiteral("btnLaunchUpdate"));
    btnLaunchUpdate->setGeometry(12, 74, 116, 26);
    btnSeeWhatsNew = new QPushButton(UpdateTexts::kWhatsNew, this);
    btnSeeWhatsNew->setObjectName(QStringLiteral("btnSeeWhatsNew"));
    btnSeeWhatsNew->setGeometry(140, 74, 116, 26);
    CheckBox1 = new QCheckBox(UpdateTexts::kDontShowAgain, this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(12, 114, 244, 22);

    // The launcher is moved into the lambda, so the connection owns it for as long as the form
    // exists, and each click calls it again.
    connect(btnLaunchUpdate, &QPushButton::clicked, this,
        [launch = std::move(launchUpdater)] { launch(); });
    connect(btnSeeWhatsNew, &QPushButton::clicked, this, &TformNewVersionMsg::btnSeeWhatsNewClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TformNewVersionMsg::CheckBox1Change);
}

// The labels are filled on every show rather than at construction, so a notice built before the
// version check finished still shows the version the check holds when it appears.
void TformNewVersionMsg::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

void TformNewVersionMsg::FormShow()
{
    Label1->setText(UpdateTexts::kNoticeTitle);
    // The new version is read from the check at show time, and the pieces are joined directly, so
    // any spacing between them comes from the UpdateTexts constants.
    Label2->setText(UpdateTexts::kYourVersion + m_currentAppVersion + UpdateTexts::kNoticeGap
        + UpdateTexts::kNewVersion + m_check.newAppVersion());
}

void TformNewVersionMsg::btnSeeWhatsNewClick()
{
    m_shell.openUrl(m_server.url(UpdateServer::kWhatsNewPath));
}

void TformNewVersionMsg::CheckBox1Change(bool checked)
{
    // Unticking does nothing, so a "NO" already written stays for this session. When the setting
    // file does not exist, nothing is created. A failed write is reported through the dialogs in
    // the settings' own wording.
    if (!checked || !m_settings.settingExists(SettingsFiles::ShowMessageVersionFile))
        return;
    QString error;
    if (!m_settings.writeSetting(
            SettingsFiles::ShowMessageVersionFile, QStringLiteral("NO"), &error))
        m_dialogs.message(m_settings.saveFailure(SettingsFiles::ShowMessageVersionFile, error));
}
