/*
 * Qt Test cases for the TformPrint console window. They check its caption, geometry, controls and
 * tool-button signals, then how ConsolePrint and ConsoleAppend lines reach the read-only memo. The
 * helpers in the anonymous namespace find widgets by object name, pump the event loop so batched
 * insertion finishes, and compare the memo's text with console.lines(). Most tests read the memo's
 * vertical scroll bar to tell whether the view followed the end, stayed where it was, or jumped to
 * the top. Each test builds its own console, so no state carries over between cases.
 */
#include "console/ConsoleTexts.h"
#include "console/TformPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

// Finds the log view by its object name "Memo1", so every memo check depends on that name.
QPlainTextEdit *memoOf(TformPrint &console)
{
    return console.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));
}

// The bar's value is how the tests read where the view sits: value equal to maximum means the last
// line is in view.
QScrollBar *barOf(TformPrint &console)
{
    return memoOf(console)->verticalScrollBar();
}

// Looks up a push button by object name and clicks it, which emits clicked synchronously, as a
// user press would.
void click(TformPrint &console, const char *button)
{
    console.findChild<QPushButton *>(QLatin1String(button))->click();
}

// Lets the console's batched insertion run.
void settle()
{
    // A second pass handles events posted during the first, so checks do not rely on the batch
    // finishing in a single pass.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Shown and settled first, so the memo has a real size and scroll range before any lines arrive.
std::unique_ptr<TformPrint> shownConsole()
{
    auto console = std::make_unique<TformPrint>();
    console->show();
    settle();
    return console;
}

// Builds prefix plus number for each number from `from` upward, count lines in all: ("a", 0, 3)
// gives a0, a1, a2. A count of zero or less gives an empty list.
QStringList numbered(const QString &prefix, int from, int count)
{
    QStringList lines;
    for (int i = from; i < from + count; ++i)
        lines << prefix + QString::number(i);
    return lines;
}

void printAll(TformPrint &console, const QStringList &lines)
{
    for (const QString &line : lines)
        console.ConsolePrint(line);
}

// The memo must hold exactly the console's lines, in order, one block each.
void verifyMemoMatches(TformPrint &console)
{
    QPlainTextEdit *memo = memoOf(console);
    const QStringList lines = console.lines();
    QCOMPARE(memo->toPlainText(), lines.join(u'\n'));
    // An empty document still has one block, hence qMax: zero lines give the text "" and a block
    // count of 1.
    QCOMPARE(memo->blockCount(), qMax(1, int(lines.size())));
}

} // namespace

// Each private slot is a test run by QTEST_MAIN; a slot ending in _data supplies the rows for the
// slot of the same name.
class TestConsole : public QObject {
    Q_OBJECT

private slots:
    void windowAndControls();
    void toolButtonsEmitSignals_data();
    void toolButtonsEmitSignals();
    void linesLoggedWhileHiddenAreThereWhenShown();
    void untickedScrollKeepsTheViewUntilNextPrint();
    void consoleAppendNeverScrolls_data();
    void consoleAppendNeverScrolls();
    void batchedPrintShowsTheEndAsOfThePrint();
    void memoIsCompleteBeforeThePaint();
    void clear();
    void upGoesToTheFirstLine();
    void eepromDumpBurstKeepsOrderAndCount();
    void oldestLinesGoPastTheLimit();
    void closingOnlyHides();
    void embeddedLineBreaksMakeSeparateLines_data();
    void embeddedLineBreaksMakeSeparateLines();
};

void TestConsole::windowAndControls()
{
    TformPrint console;
    // A new console is hidden, has autoscroll on and holds no lines.
    QCOMPARE(console.windowTitle(), QString::fromUtf8(ConsoleTexts::kCaption));
    QCOMPARE(console.size(), QSize(506, 676));
    QCOMPARE(console.pos(), QPoint(1075, 0));
    QVERIFY(!console.isVisible());
    QVERIFY(console.AutoScroll());
    QCOMPARE(console.lineCount(), 0);

    // Each entry gives an object name, the text the widget shows, and whether it is visible after
    // show().
    struct Expected {
        const char *name;
        QString text;
        bool shown;
    };
    const Expected controls[] = {
        { "btnClear", "Clear", true },
        { "btnScrollTop", "UP", true },
        { "CheckBox1", "scroll", true },
        { "btnEraseEeprom", "Erase E2P", true },
        { "btnReadEEPROM", "Read E2P", true },
        { "Label1", "E2P addr", true },
        { "btnSend", "Send", false },
        { "edtAddress", "addr", false },
        { "edtData", "data", false },
        { "btnGetNoteFrequency", "Calc Coeff.", false },
        { "edtQ", "1.41", false },
        { "edtBoost", "0", false },
    };
    // Shown first, because isVisible() is only true once every ancestor is shown.
    console.show();
    for (const Expected &c : controls) {
        QWidget *w = console.findChild<QWidget *>(QLatin1String(c.name));
        QVERIFY2(w, c.name);
        QString text;
        // Takes the text from whichever of the three widget kinds matches; any other kind leaves
        // text empty and fails unless the expected text is empty.
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            text = e->text();
        QCOMPARE(text, c.text);
        QVERIFY2(w->isVisible() == c.shown, c.name);
    }
    QVERIFY(console.findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->isChecked());
    QVERIFY(memoOf(console)->isVisible());
    QVERIFY(memoOf(console)->isReadOnly());
    QVERIFY(!console.findChild<QWidget *>(QStringLiteral("cmbNotePicker"))->isVisible());
    // The I2C address choices are exactly "50" and "51", with the first selected.
    auto *addresses = console.findChild<QComboBox *>(QStringLiteral("cmbI2Caddr"));
    QCOMPARE(addresses->count(), 2);
    QCOMPARE(addresses->itemText(0), QStringLiteral("50"));
    QCOMPARE(addresses->itemText(1), QStringLiteral("51"));
    QCOMPARE(addresses->currentIndex(), 0);
}

void TestConsole::toolButtonsEmitSignals_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("signal");
    // SIGNAL() yields the signature string with the marker prefix that the QSignalSpy constructor
    // expects.
    QTest::newRow("erase") << "btnEraseEeprom" << QByteArray(SIGNAL(eraseEepromClicked()));
    QTest::newRow("read") << "btnReadEEPROM" << QByteArray(SIGNAL(readEepromClicked()));
    QTest::newRow("send") << "btnSend" << QByteArray(SIGNAL(sendClicked()));
    QTest::newRow("calc") << "btnGetNoteFrequency" << QByteArray(SIGNAL(calcCoeffClicked()));
}

void TestConsole::toolButtonsEmitSignals()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, signal);
    TformPrint console;
    QSignalSpy spy(&console, signal.constData());
    click(console, button.toLatin1().constData());
    // Exactly one emission, and the button itself writes nothing to the log.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(console.lineCount(), 0);
}

void TestConsole::linesLoggedWhileHiddenAreThereWhenShown()
{
    TformPrint console;
    const QStringList expected = numbered(QStringLiteral("hidden "), 0, 300);
    printAll(console, expected);
    settle();
    // lines() holds every line even though the memo was never visible.
    QCOMPARE(console.lines(), expected);

    console.show();
    verifyMemoMatches(console);
    // The last line was a ConsolePrint with "scroll" ticked, so the view shows the end.
    QScrollBar *bar = barOf(console);
    // A positive maximum shows that 300 lines overflow the view, so the end check below means
    // something.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestConsole::untickedScrollKeepsTheViewUntilNextPrint()
{
    auto console = shownConsole();
    QScrollBar *bar = barOf(*console);
    printAll(*console, numbered(QStringLiteral("a"), 0, 200));
    settle();
    QCOMPARE(bar->value(), bar->maximum());

    console->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->click();
    QVERIFY(!console->AutoScroll());
    // Stands in for the user scrolling away from the end.
    bar->setValue(40);
    printAll(*console, numbered(QStringLiteral("b"), 0, 200));
    settle();
    QCOMPARE(console->lineCount(), 400);
    verifyMemoMatches(*console);
    QCOMPARE(bar->value(), 40);

    // Ticking again does not scroll by itself, nor does a ConsoleAppend.
    console->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->click();
    QVERIFY(console->AutoScroll());
    settle();
    QCOMPARE(bar->value(), 40);
    console->ConsoleAppend(QStringLiteral("appended"));
    settle();
    QCOMPARE(bar->value(), 40);

    console->ConsolePrint(QStringLiteral("printed"));
    settle();
    // The maximum must exceed 40, so reaching it proves the print moved the view.
    QVERIFY(bar->maximum() > 40);
    QCOMPARE(bar->value(), bar->maximum());
    verifyMemoMatches(*console);
}

void TestConsole::consoleAppendNeverScrolls_data()
{
    QTest::addColumn<bool>("startAtBottom");
    QTest::addColumn<bool>("autoScroll");
    // At the bottom is the case a plain append-and-follow would get wrong.
    QTest::newRow("at top, scroll ticked") << false << true;
    QTest::newRow("at bottom, scroll ticked") << true << true;
    QTest::newRow("at bottom, scroll unticked") << true << false;
}

void TestConsole::consoleAppendNeverScrolls()
{
    QFETCH(bool, startAtBottom);
    QFETCH(bool, autoScroll);
    auto console = shownConsole();
    QScrollBar *bar = barOf(*console);
    printAll(*console, numbered(QStringLiteral("p"), 0, 100));
    settle();
    if (!startAtBottom)
        bar->setValue(0);
    console->setAutoScroll(autoScroll);
    // Recorded after the mode is set; the view must end at this value.
    const int before = bar->value();

    // Once flushed line by line, once as one batch.
    for (int i = 0; i < 20; ++i) {
        console->ConsoleAppend(QStringLiteral("single %1").arg(i));
        settle();
    }
    for (const QString &line : numbered(QStringLiteral("batch "), 0, 100))
        console->ConsoleAppend(line);
    settle();

    // 100 printed, then 20 single and 100 batched appends.
    QCOMPARE(console->lineCount(), 220);
    verifyMemoMatches(*console);
    // A larger maximum proves the lines landed below the view; an unchanged value proves the view
    // did not follow, even from the bottom.
    QVERIFY(bar->maximum() > before);
    QCOMPARE(bar->value(), before);
}

void TestConsole::batchedPrintShowsTheEndAsOfThePrint()
{
    // The reference sees only the lines up to the print: its view is the end as of the print.
    auto reference = shownConsole();
    printAll(*reference, numbered(QStringLiteral("line "), 0, 101));
    settle();

    auto console = shownConsole();
    printAll(*console, numbered(QStringLiteral("line "), 0, 100));
    settle();
    barOf(*console)->setValue(0);
    // One batch: a print, then appends that must not move the view past it.
    console->ConsolePrint(QStringLiteral("line 100"));
    for (const QString &line : numbered(QStringLiteral("after "), 0, 60))
        console->ConsoleAppend(line);
    settle();

    // 100 earlier lines, the print, then 60 appends.
    QCOMPARE(console->lineCount(), 161);
    verifyMemoMatches(*console);
    QVERIFY(barOf(*reference)->value() > 0);
    // Matching the reference means the print scrolled to the end as it was at the print, not to
    // the later end; the next check confirms the appends lie below.
    QCOMPARE(barOf(*console)->value(), barOf(*reference)->value());
    QVERIFY(barOf(*console)->value() < barOf(*console)->maximum());
}

void TestConsole::memoIsCompleteBeforeThePaint()
{
    auto console = shownConsole();
    printAll(*console, numbered(QStringLiteral("p"), 0, 30));
    // update() posts a paint request for the console.
    console->update();
    // Only the paint request runs here, not the batch's own turn.
    QCoreApplication::sendPostedEvents();
    // Passes only if pending lines are in the memo by the time the paint is handled.
    QCOMPARE(console->lineCount(), 30);
    verifyMemoMatches(*console);
}

void TestConsole::clear()
{
    auto console = shownConsole();
    click(*console, "btnClear");
    QCOMPARE(console->lineCount(), 0);
    QCOMPARE(memoOf(*console)->toPlainText(), QString());

    // Lines gathered but not yet inserted must not come back after a Clear.
    printAll(*console, numbered(QStringLiteral("old "), 0, 50));
    settle();
    printAll(*console, numbered(QStringLiteral("pending "), 0, 50));
    click(*console, "btnClear");
    settle();
    QCOMPARE(console->lineCount(), 0);
    QCOMPARE(memoOf(*console)->toPlainText(), QString());

    console->ConsoleAppend(QStringLiteral("first"));
    settle();
    QCOMPARE(console->lines(), QStringList { QStringLiteral("first") });
    verifyMemoMatches(*console);
    // The first block being "first" shows that no empty block is left over from the Clear.
    QCOMPARE(memoOf(*console)->document()->firstBlock().text(), QStringLiteral("first"));
}

void TestConsole::upGoesToTheFirstLine()
{
    auto console = shownConsole();
    QScrollBar *bar = barOf(*console);
    printAll(*console, numbered(QStringLiteral("x"), 0, 300));
    settle();
    QVERIFY(bar->value() > 0);
    click(*console, "btnScrollTop");
    QCOMPARE(bar->value(), 0);

    // Lines still waiting to be inserted when UP is clicked do not drag the view back down.
    printAll(*console, numbered(QStringLiteral("y"), 0, 100));
    click(*console, "btnScrollTop");
    settle();
    QCOMPARE(bar->value(), 0);
    // 300 earlier lines plus the 100 that were pending.
    QCOMPARE(console->lineCount(), 400);
    verifyMemoMatches(*console);
}

void TestConsole::eepromDumpBurstKeepsOrderAndCount()
{
    auto console = shownConsole();
    console->ConsolePrint(QStringLiteral("before"));
    settle();
    // The expected log has the earlier line, a header, then one "address: value" line per address,
    // with the value as two hex digits in upper case; 300 gives "300: 2C".
    QStringList expected { QStringLiteral("before"), QStringLiteral("num of bytes read: 16385") };
    for (int p = 0; p < 16384; ++p)
        expected << QStringLiteral("%1: %2").arg(p).arg(p % 256, 2, 16, QChar(u'0')).toUpper();
    for (qsizetype i = 1; i < expected.size(); ++i)
        console->ConsolePrint(expected.at(i));
    // Compared before settling: lines() holds the lines at once, even though insertion into the
    // memo is batched.
    QCOMPARE(console->lines(), expected);
    settle();
    // One earlier line, the header and 16384 data lines.
    QCOMPARE(console->lineCount(), 16386);
    verifyMemoMatches(*console);
    QCOMPARE(barOf(*console)->value(), barOf(*console)->maximum());
}

void TestConsole::oldestLinesGoPastTheLimit()
{
    // A pedal that talks for hours: the log keeps its newest lines, in the memo too.
    auto console = shownConsole();
    // One and a quarter times the limit.
    const qsizetype total = TformPrint::kMaxLines + TformPrint::kMaxLines / 4;
    for (qsizetype i = 0; i < total; ++i) {
        console->ConsolePrint(QStringLiteral("num of bytes read: %1").arg(i));
        // True at i = 0 and every 30000 lines after it.
        if (i % 30000 == 0)
            settle(); // part of the log reaches the memo before lines are dropped
    }
    settle();
    // Trimming may let the count run up to an eighth past the limit, but never below the limit.
    QVERIFY(console->lineCount() <= TformPrint::kMaxLines + TformPrint::kMaxLines / 8);
    QVERIFY(console->lineCount() >= TformPrint::kMaxLines);
    const QStringList lines = console->lines();
    QCOMPARE(lines.last(), QStringLiteral("num of bytes read: %1").arg(total - 1));
    QCOMPARE(
        lines.first(), QStringLiteral("num of bytes read: %1").arg(total - console->lineCount()));
    verifyMemoMatches(*console);
}

void TestConsole::closingOnlyHides()
{
    auto console = shownConsole();
    // QPointer turns null if the console is deleted, so it shows that close() did not destroy the
    // window.
    QPointer<TformPrint> guard(console.get());
    console->ConsolePrint(QStringLiteral("shown"));
    settle();
    // close() returns true when the close is accepted.
    QVERIFY(console->close());
    settle();
    QVERIFY(guard);
    QVERIFY(!console->isVisible());

    console->ConsolePrint(QStringLiteral("while closed"));
    console->ConsoleAppend(QStringLiteral("appended while closed"));
    settle();
    // Lines still arrive while hidden, appends included.
    QCOMPARE(console->lineCount(), 3);

    console->show();
    const QStringList expected { QStringLiteral("shown"), QStringLiteral("while closed"),
        QStringLiteral("appended while closed") };
    QCOMPARE(console->lines(), expected);
    verifyMemoMatches(*console);
}

void TestConsole::embeddedLineBreaksMakeSeparateLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // CR LF, LF and a lone CR each end a line; a trailing break leaves an empty last line, and
    // empty text still makes one empty line.
    QTest::newRow("CR LF") << "a\r\nb" << QStringList { "a", "b" };
    QTest::newRow("LF") << "a\nb\nc" << QStringList { "a", "b", "c" };
    QTest::newRow("lone CR") << "a\rb" << QStringList { "a", "b" };
    QTest::newRow("trailing CR LF") << "a\r\n" << QStringList { "a", "" };
    QTest::newRow("empty") << "" << QStringList { "" };
}

void TestConsole::embeddedLineBreaksMakeSeparateLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    auto console = shownConsole();
    console->ConsolePrint(text);
    // A second print checks that the split pieces are whole entries, each followed by the next
    // print's line.
    console->ConsolePrint(QStringLiteral("next"));
    settle();
    QCOMPARE(console->lines(), expected + QStringList { QStringLiteral("next") });
    verifyMemoMatches(*console);
}

// QTEST_MAIN creates the application and runs every test slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestConsole)
#include "tst_console.moc"
