#pragma once

#include <QString>

#include <functional>
#include <memory>

// Every dialog the editor shows goes through this interface, so a test can answer it and read
// the text that was shown.
class Dialogs
{
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~Dialogs() = default;

    // A modal message with one OK button.
    virtual void message(const QString &text) = 0;
    // A modal question with the buttons Yes and No; closing the dialog otherwise gives Cancel.
    virtual Answer confirm(const QString &text) = 0;
    // File dialogs; an empty result means the player cancelled. The filter uses Qt's form
    // ("Dat files (*.dat)").
    virtual QString openFileName(const QString &title, const QString &filter,
                                 const QString &folder) = 0;
    virtual QString saveFileName(const QString &title, const QString &filter,
                                 const QString &defaultSuffix, const QString &folder) = 0;

    // A window showing how far a long piece of work has come, with a Cancel button. It runs no
    // event loop of its own and holds up no other window: the work goes on through the event
    // loop, and the main window can still be closed. Cancel (or the window's close box) runs
    // cancelled, once; the window goes when the handle is destroyed.
    class Progress {
    public:
        virtual ~Progress() = default;
        // done of total units; a total of 0 or less: not known.
        virtual void setProgress(qint64 done, qint64 total) = 0;
        std::function<void()> cancelled;
    };
    virtual std::unique_ptr<Progress> progress(const QString &text) = 0;
};
