#include "console/TformPrint.h"

#include "console/ConsoleTexts.h"
#include "diagnostics/EepromTools.h"
#include "diagnostics/PeakingCalculator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 506;
constexpr int kClientHeight = 676;
constexpr int kDesignedLeft = 1075;
constexpr int kDesignedTop = 0;

// Everything QTextCursor::insertText turns into a new block. A logged text holding one of these
// becomes several lines, so the line list and the memo's blocks always correspond one to one.
bool hasLineBreak(const QString &text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1)
            return true;
    }
    return false;
}

QStringList splitLines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\r\n\u2029\uFDD0\uFDD1]"));
    return text.split(breaks);
}

template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TformPrint::TformPrint(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("TformPrint"));
    setWindowTitle(QString::fromUtf8(ConsoleTexts::kCaption));
    // The console must not keep the editor running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);

    using namespace ConsoleTexts;
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The log is never edited, and an undo history of an EEPROM dump would only cost memory.
    Memo1->setUndoRedoEnabled(false);
    // The fixed-width font is set when the console is first shown: finding it costs a few
    // milliseconds that the editor's start-up need not pay for a window that starts hidden.

    btnClear = named(new QPushButton(QString::fromUtf8(kClear), this), "btnClear");
    btnScrollTop = named(new QPushButton(QString::fromUtf8(kScrollTop), this), "btnScrollTop");
    CheckBox1 = named(new QCheckBox(QString::fromUtf8(kAutoScroll), this), "CheckBox1");
    CheckBox1->setChecked(true);
    btnEraseEeprom
        = named(new QPushButton(QString::fromUtf8(kEraseEeprom), this), "btnEraseEeprom");
    btnReadEEPROM = named(new QPushButton(QString::fromUtf8(kReadEeprom), this), "btnReadEEPROM");
    cmbI2Caddr = named(new QComboBox(this), "cmbI2Caddr");
    cmbI2Caddr->addItems({ QString::fromUtf8(kI2cAddress50), QString::fromUtf8(kI2cAddress51) });
    cmbI2Caddr->setCurrentIndex(0);
    Label1 = named(new QLabel(QString::fromUtf8(kEepromAddressLabel), this), "Label1");
    Label1->setBuddy(cmbI2Caddr);

    btnSend = named(new QPushButton(QString::fromUtf8(kSend), this), "btnSend");
    edtAddress = named(new QLineEdit(QString::fromUtf8(kSendAddress), this), "edtAddress");
    edtData = named(new QLineEdit(QString::fromUtf8(kSendData), this), "edtData");
    cmbNotePicker = named(new QComboBox(this), "cmbNotePicker");
    btnGetNoteFrequency
        = named(new QPushButton(QString::fromUtf8(kCalcCoeff), this), "btnGetNoteFrequency");
    edtQ = named(new QLineEdit(QString::fromUtf8(kQ), this), "edtQ");
    edtBoost = named(new QLineEdit(QString::fromUtf8(kBoost), this), "edtBoost");
    for (QWidget *hidden : std::initializer_list<QWidget *> {
             btnSend, edtAddress, edtData, cmbNotePicker, btnGetNoteFrequency, edtQ, edtBoost })
        hidden->setVisible(false);

    // The log takes the window; the view controls sit under it, the EEPROM tools below them.
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1, 1);
    const auto addRow = [layout](std::initializer_list<QWidget *> widgets) {
        auto *row = new QHBoxLayout;
        for (QWidget *widget : widgets)
            row->addWidget(widget);
        row->addStretch();
        layout->addLayout(row);
    };
    addRow({ btnClear, btnScrollTop, CheckBox1 });
    addRow({ Label1, cmbI2Caddr, btnReadEEPROM, btnEraseEeprom });
    addRow({ edtAddress, edtData, btnSend });
    addRow({ cmbNotePicker, edtQ, edtBoost, btnGetNoteFrequency });

    resize(kClientWidth, kClientHeight);
    move(kDesignedLeft, kDesignedTop);

    connect(btnClear, &QPushButton::clicked, this, &TformPrint::btnClearClick);
    connect(btnScrollTop, &QPushButton::clicked, this, &TformPrint::btnScrollTopClick);
    connect(CheckBox1, &QCheckBox::toggled, this, &TformPrint::CheckBox1Click);
    cmbNotePicker->addItems(PeakingCalculator::noteNames());
    cmbNotePicker->setCurrentIndex(0);

    connect(btnEraseEeprom, &QPushButton::clicked, this, &TformPrint::btnEraseEepromClick);
    connect(btnReadEEPROM, &QPushButton::clicked, this, &TformPrint::btnReadEEPROMClick);
    connect(btnSend, &QPushButton::clicked, this, &TformPrint::btnSendClick);
    connect(
        btnGetNoteFrequency, &QPushButton::clicked, this, &TformPrint::btnGetNoteFrequencyClick);
    connect(cmbNotePicker, &QComboBox::currentIndexChanged, this, &TformPrint::cmbNotePickerChange);
    // A box's number counts once it is committed (Enter, or leaving the box) after a change.
    connect(edtQ, &QLineEdit::editingFinished, this, &TformPrint::edtQChange);
    connect(edtBoost, &QLineEdit::editingFinished, this, &TformPrint::edtBoostChange);

    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            flushPending();
    });
}

void TformPrint::ConsolePrint(const QString &text)
{
    addLines(text, true);
}

void TformPrint::ConsoleAppend(const QString &text)
{
    addLines(text, false);
}

void TformPrint::setAutoScroll(bool on)
{
    CheckBox1->setChecked(on);
}

void TformPrint::addLines(const QString &text, bool scroll)
{
    if (hasLineBreak(text))
        m_lines.append(splitLines(text));
    else
        m_lines.append(text);
    if (scroll && m_autoScroll)
        m_scrollThrough = m_lines.size() - 1;
    dropOldestLines();
    // While hidden there is nothing to look at; showing the window flushes.
    if (isVisible() && !m_flushTimer.isActive())
        m_flushTimer.start();
}

void TformPrint::flushPending()
{
    m_flushTimer.stop();
    if (!isVisible())
        return;
    const qsizetype end = m_lines.size();
    if (m_scrollThrough >= m_inMemo) {
        // The view follows the log up to the last scrolling line, then stays put.
        insertIntoMemo(m_inMemo, m_scrollThrough + 1);
        scrollMemoToEnd();
    }
    m_scrollThrough = -1;
    insertIntoMemo(m_inMemo, end);
}

void TformPrint::insertIntoMemo(qsizetype from, qsizetype to)
{
    if (from >= to)
        return;
    QString batch;
    qsizetype length = to - from;
    for (qsizetype i = from; i < to; ++i)
        length += m_lines.at(i).size();
    batch.reserve(length);
    for (qsizetype i = from; i < to; ++i) {
        // An empty memo already has its first, empty block.
        if (i > 0)
            batch += u'\n';
        batch += m_lines.at(i);
    }
    // Inserting at the end through a separate cursor keeps the view where it is, unlike
    // appendPlainText, which follows the end whenever the view is already there.
    QTextCursor cursor(Memo1->document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(batch);
    cursor.endEditBlock();
    m_inMemo = to;
}

void TformPrint::dropOldestLines()
{
    if (m_lines.size() <= kMaxLines + kMaxLines / 8)
        return;
    const qsizetype drop = m_lines.size() - kMaxLines;
    m_lines.remove(0, drop);
    // The memo holds the first m_inMemo lines: the same ones go from it.
    const qsizetype fromMemo = std::min(drop, m_inMemo);
    if (fromMemo == m_inMemo) {
        Memo1->clear();
    } else if (fromMemo > 0) {
        QTextCursor cursor(Memo1->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, int(fromMemo));
        cursor.removeSelectedText();
    }
    m_inMemo -= fromMemo;
    m_scrollThrough = m_scrollThrough < drop ? -1 : m_scrollThrough - drop;
}

void TformPrint::scrollMemoToEnd()
{
    QScrollBar *bar = Memo1->verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool TformPrint::event(QEvent *event)
{
    // Complete the memo before the window's widgets are painted.
    if (event->type() == QEvent::UpdateRequest)
        flushPending();
    return QWidget::event(event);
}

void TformPrint::showEvent(QShowEvent *event)
{
    if (!m_fixedFontSet) {
        Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_fixedFontSet = true;
    }
    QWidget::showEvent(event);
    flushPending();
}

void TformPrint::btnClearClick()
{
    m_flushTimer.stop();
    m_lines.clear();
    m_inMemo = 0;
    m_scrollThrough = -1;
    Memo1->clear();
}

void TformPrint::btnScrollTopClick()
{
    flushPending();
    Memo1->verticalScrollBar()->setValue(0);
}

void TformPrint::CheckBox1Click(bool checked)
{
    m_autoScroll = checked;
}

void TformPrint::attachEepromTools(EepromTools *tools)
{
    m_tools = tools;
}

void TformPrint::attachCalculator(PeakingCalculator *calculator)
{
    m_calculator = calculator;
    if (m_calculator)
        m_calculator->cmbNotePickerChange(cmbNotePicker->currentIndex());
}

void TformPrint::btnEraseEepromClick()
{
    emit eraseEepromClicked();
    if (m_tools)
        m_tools->EraseEEPROM(cmbI2Caddr->currentText());
}

void TformPrint::btnReadEEPROMClick()
{
    emit readEepromClicked();
    if (m_tools)
        m_tools->ReadEEPROM(cmbI2Caddr->currentText());
}

void TformPrint::btnSendClick()
{
    emit sendClicked();
    if (m_tools)
        m_tools->SendRaw(edtAddress->text(), edtData->text());
}

void TformPrint::cmbNotePickerChange(int item)
{
    if (m_calculator)
        m_calculator->cmbNotePickerChange(item);
}

void TformPrint::edtQChange()
{
    if (!edtQ->isModified())
        return;
    edtQ->setModified(false);
    if (m_calculator)
        m_calculator->edtQChange(edtQ->text());
}

void TformPrint::edtBoostChange()
{
    if (!edtBoost->isModified())
        return;
    edtBoost->setModified(false);
    if (m_calculator)
        m_calculator->edtBoostChange(edtBoost->text());
}

void TformPrint::btnGetNoteFrequencyClick()
{
    emit calcCoeffClicked();
    if (m_calculator)
        m_calculator->btnGetNoteFrequencyClick(cmbNotePicker->currentText());
}
