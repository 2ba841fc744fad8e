/*
 * Shows the editor's dialogs with Qt widgets, each modal over the given parent and titled with the
 * application's display name.
 */
#include "platform/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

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
    // Any result other than Yes or No is reported as Cancel.
    default:
        return Answer::Cancel;
    }
}

QString WidgetDialogs::openFileName(const QString &title, const QString &filter,
                                    const QString &folder)
{
    // Qt's static dialog returns an empty string when the player cancels.
    return QFileDialog::getOpenFileName(m_parent, title, folder, filter);
}

QString WidgetDialogs::saveFileName(const QString &title, const QString &filter,
                                    const QString &defaultSuffix, const QString &folder)
{
    QFileDialog dialog(m_parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets the default suffix added.
    dialog.setDefaultSuffix(defaultSuffix);
    // An empty result means the player cancelled or no file was selected.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
