#pragma once

#include <QString>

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
};
