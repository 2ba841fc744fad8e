/*
 * Implements the Dialogs interface with modal windows over the widget in m_parent, which may stay
 * null and which setParent can replace after construction.
 */
#pragma once

#include "platform/Dialogs.h"

class QWidget;

// The real dialogs, shown as modal windows over the given parent.
class WidgetDialogs : public Dialogs
{
public:
    explicit WidgetDialogs(QWidget *parent = nullptr) : m_parent(parent) {}
    // Only dialogs opened after this call use the new parent.
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(const QString &text) override;
    Answer confirm(const QString &text) override;
    QString openFileName(const QString &title, const QString &filter,
                         const QString &folder) override;
    QString saveFileName(const QString &title, const QString &filter,
                         const QString &defaultSuffix, const QString &folder) override;
    std::unique_ptr<Progress> progress(const QString &text) override;

private:
    QWidget *m_parent;
};
