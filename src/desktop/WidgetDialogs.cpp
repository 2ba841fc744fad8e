#include "desktop/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <limits>

void WidgetDialogs::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, m_parent);
    box.exec();
}

Dialogs::Answer WidgetDialogs::confirm(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setEscapeButton(static_cast<QAbstractButton *>(nullptr));
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QString WidgetDialogs::openFileName(const QString &title, const QString &filter,
                                    const QString &folder)
{
    return QFileDialog::getOpenFileName(m_parent, title, folder, filter);
}

QString WidgetDialogs::saveFileName(const QString &title, const QString &filter,
                                    const QString &defaultSuffix, const QString &folder)
{
    QFileDialog dialog(m_parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

namespace {

class WidgetProgress : public Dialogs::Progress {
public:
    WidgetProgress(const QString &text, QWidget *parent)
        : m_dialog(text, QProgressDialog::tr("Cancel"), 0, 0, parent)
    {
        m_dialog.setWindowTitle(QApplication::applicationDisplayName());
        // Not modal: a modal window would keep the main window from being closed meanwhile,
        // and a modal QProgressDialog runs the event loop inside setValue().
        m_dialog.setWindowModality(Qt::NonModal);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        // Shown once the work has taken a second, even while nothing arrives: the first value
        // starts that wait.
        m_dialog.setMinimumDuration(1000);
        m_dialog.setValue(0);
        // Reported from the event loop, not from inside the dialog's own signal: the handler
        // may well destroy this window. Gone before then, the window reports nothing.
        QObject::connect(&m_dialog, &QProgressDialog::canceled, &m_dialog, [this] {
            if (m_cancelled)
                return;
            m_cancelled = true;
            QTimer::singleShot(0, &m_dialog, [this] {
                const std::function<void()> report = cancelled;
                if (report)
                    report();
            });
        });
    }

    void setProgress(qint64 done, qint64 total) override
    {
        // Without a total the bar only shows that work goes on. A value at the minimum starts
        // the dialog's wait before showing again, so none is set then.
        if (total <= 0)
            return;
        // QProgressDialog counts in int: large totals are shown in kilobytes.
        const qint64 scale = total > std::numeric_limits<int>::max() / 2 ? 1024 : 1;
        m_dialog.setMaximum(int(total / scale));
        m_dialog.setValue(int(std::min(done, total) / scale));
    }

private:
    QProgressDialog m_dialog;
    bool m_cancelled = false;
};

} // namespace

std::unique_ptr<Dialogs::Progress> WidgetDialogs::progress(const QString &text)
{
    return std::make_unique<WidgetProgress>(text, m_parent);
}
