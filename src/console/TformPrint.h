#pragma once

#include "log/ConsoleLog.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

class EepromTools;
class PeakingCalculator;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The debug console: a window holding the running log and the diagnostic tools.
//
// Logging is batched: ConsolePrint/ConsoleAppend only record the line, and the memo receives all
// lines gathered since the last flush in one insertion. That keeps an EEPROM dump (16,385 lines at
// once) from laying out the document line by line. The batch is flushed on the next event-loop
// turn, when the window is shown and before it paints, so whatever is on screen is complete.
// While hidden the lines wait; they are inserted in one go when the window is shown.
class TformPrint : public QWidget, public ConsoleLog {
    Q_OBJECT

public:
    // The log keeps the newest lines: a pedal that talks for hours must not fill the memory.
    // Once more than kMaxLines plus an eighth have come, the oldest go (a dump of the EEPROM
    // is 16,387 lines).
    static constexpr qsizetype kMaxLines = 100000;

    explicit TformPrint(QWidget *parent = nullptr);

    void ConsolePrint(const QString &text) override;
    void ConsoleAppend(const QString &text) override;

    bool AutoScroll() const { return m_autoScroll; }
    // Ticks or unticks "scroll", as the player would.
    void setAutoScroll(bool on);

    // Every line in order, including those not yet inserted into the memo.
    QStringList lines() const { return m_lines; }
    int lineCount() const { return int(m_lines.size()); }

    // Inserts the gathered lines into the memo now and applies the scroll they asked for. While
    // hidden it does nothing: the view's end is only known once the window has its size.
    void flushPending();

    // Gives the EEPROM tools their logic; until then their buttons only emit their signals.
    void attachEepromTools(EepromTools *tools);
    // Gives the filter calculator its logic, starting from the note chosen now.
    void attachCalculator(PeakingCalculator *calculator);

signals:
    void eraseEepromClicked();
    void readEepromClicked();
    void sendClicked();
    void calcCoeffClicked();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void addLines(const QString &text, bool scroll);
    void insertIntoMemo(qsizetype from, qsizetype to);
    void dropOldestLines();
    void scrollMemoToEnd();
    void btnClearClick();
    void btnScrollTopClick();
    void CheckBox1Click(bool checked);
    void btnEraseEepromClick();
    void btnReadEEPROMClick();
    void btnSendClick();
    void cmbNotePickerChange(int item);
    void edtQChange();
    void edtBoostChange();
    void btnGetNoteFrequencyClick();

    QPlainTextEdit *Memo1;
    QPushButton *btnClear;
    QPushButton *btnScrollTop;
    QCheckBox *CheckBox1;
    QPushButton *btnEraseEeprom;
    QPushButton *btnReadEEPROM;
    QComboBox *cmbI2Caddr;
    QLabel *Label1;
    QPushButton *btnSend;
    QLineEdit *edtAddress;
    QLineEdit *edtData;
    QComboBox *cmbNotePicker;
    QPushButton *btnGetNoteFrequency;
    QLineEdit *edtQ;
    QLineEdit *edtBoost;

    EepromTools *m_tools = nullptr;
    PeakingCalculator *m_calculator = nullptr;
    bool m_autoScroll = true;
    // Source of truth for the log; the memo holds the first m_inMemo of these lines.
    QStringList m_lines;
    qsizetype m_inMemo = 0;
    // Index of the last ConsolePrint line not yet inserted that asked to scroll, or -1. The view
    // shows the end as of that line; lines after it must not move the view.
    qsizetype m_scrollThrough = -1;
    QTimer m_flushTimer;
    bool m_fixedFontSet = false;
};
