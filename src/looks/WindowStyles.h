#pragma once

#include <QString>
#include <QStringList>

// The editor's looks: style sheets carried as resources named STYLE_0 ... STYLE_7, applied to
// the whole application so every window, including ones created later, follows. The choice is
// remembered in "style.txt" in the maker folder.
class WindowStyles {
public:
    // Number of carried looks; the Look menu offers only the first kMenuStyleCount of them.
    static constexpr int kStyleCount = 8;
    static constexpr int kMenuStyleCount = 7;
    static constexpr char kSettingsFileName[] = "style.txt";

    // styleFolder holds the style sheets as <NAME>.qss; tests may point it at a folder of their
    // own, the editor uses the carried resources.
    explicit WindowStyles(const QString &styleFolder = QStringLiteral(":/styles"));

    // "Style_" followed by the number in decimal.
    static QString styleName(int number);

    // Names (without ".qss") of the style sheets found, in the folder's order.
    QStringList availableStyles() const;

    // Path of the style sheet whose name equals `name` without regard to case, or an empty
    // string when there is none.
    QString findStyle(const QString &name) const;

    // Makes the named style sheet the application's; returns false and changes nothing when no
    // style sheet has that name (or it cannot be read).
    bool applyStyle(const QString &name) const;

    // Applies the style that "style.txt" in makerFolder names, or style 0 when the file is
    // missing or does not hold a plain decimal integer. Returns whether a style was applied;
    // a number without a style changes nothing. applied, when given, receives the number of
    // the style applied, or -1.
    bool applySavedStyle(const QString &makerFolder, int *applied = nullptr) const;

    // Applies style `index` and writes the index to "style.txt" in makerFolder, replacing its
    // content, every time it is called. Returns false when the style does not exist or the
    // file cannot be written; the style stays applied in the latter case. applied, when
    // given, receives whether the style was applied; writeError, when given, why the file
    // could not be written (the old file then stays as it was).
    bool chooseStyle(int index, const QString &makerFolder, bool *applied = nullptr,
        QString *writeError = nullptr) const;

    // Reads the style number from the text of "style.txt": a byte-order mark selects the
    // encoding, otherwise UTF-8. Returns false for anything but a plain decimal integer.
    static bool parseStyleNumber(const QByteArray &fileContent, int *number);

private:
    QString m_styleFolder;
};
