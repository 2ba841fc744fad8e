// The debug console's hidden filter calculator: a note's peaking filter printed as the bytes of
// a tuning data row, and the input it refuses.

#include "diagnostics/PeakingCalculator.h"
#include "console/TformPrint.h"
#include "support/EditorHarness.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

TformPrint &consoleOf(EditorHarness &editor)
{
    return editor.app->console();
}

template <typename T> T *control(EditorHarness &editor, const char *name)
{
    // The lookup uses the control's object name. qFatal ends the whole run at once, so a renamed
    // control stops the tests rather than returning null.
    T *widget = consoleOf(editor).findChild<T *>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// Types a text into a box and commits it, as Enter or leaving the box does.
void commit(EditorHarness &editor, const char *box, const QString &text)
{
    QLineEdit *edit = control<QLineEdit>(editor, box);
    edit->setText(text);
    // The modified flag is set as typing would set it, and then editingFinished is emitted as
    // Enter or leaving the box does.
    edit->setModified(true);
    emit edit->editingFinished();
}

void calc(EditorHarness &editor, int noteItem)
{
    // noteItem is an index into the note list, so 5 picks D2: A1, A#1, B1, C2, C#2, D2.
    control<QComboBox>(editor, "cmbNotePicker")->setCurrentIndex(noteItem);
    control<QPushButton>(editor, "btnGetNoteFrequency")->click();
}

// The bytes of the five coefficient lines, in order.
QByteArray bytesOf(const QStringList &lines)
{
    // The pattern takes each quoted pair of upper-case hex digits, such as 'F5'. Pairs are joined
    // in line order and then turned into bytes, so lower-case output would match nothing.
    static const QRegularExpression pair(QStringLiteral("'([0-9A-F]{2})'"));
    QByteArray hex;
    for (const QString &line : lines) {
        for (const QRegularExpressionMatch &m : pair.globalMatch(line))
            hex += m.captured(1).toLatin1();
    }
    return QByteArray::fromHex(hex);
}

// Rows 0, 17 and 18 of the tuning data table the pedal carries.
const char kRow0[] = "007FF5ECFF002B70007FE1AB00FFD490FF80286A";
const char kRow17[] = "007FE51FFF00814D007FAF1C00FF7EB3FF806BC4";
const char kRow18[] = "007FBD9DFF009D1C007FAEDD00FF62E4FF809386";

} // namespace

class TestFilterCalculator : public QObject {
    Q_OBJECT

private slots:
    void hiddenWithItsNotes();
    void printsTheTuningRow_data();
    void printsTheTuningRow();
    void badBoxTextIsRefused_data();
    void badBoxTextIsRefused();
    void filterBeyondTheWordRangeIsRefused();
};

void TestFilterCalculator::hiddenWithItsNotes()
{
    EditorHarness editor;
    editor.start();
    consoleOf(editor).show();
    auto *notes = control<QComboBox>(editor, "cmbNotePicker");
    // The console is shown, but the note picker stays hidden.
    QVERIFY(!notes->isVisible());
    QCOMPARE(notes->count(), PeakingCalculator::kNoteCount);
    QCOMPARE(notes->currentIndex(), 0);
    const QStringList expected { "A1", "A#1", "B1", "C2" };
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(notes->itemText(i), expected.at(i));
    // Twelve items make an octave, so item 12 is A2 and item 36 is A4, three octaves above A1.
    QCOMPARE(notes->itemText(12), QStringLiteral("A2"));
    QCOMPARE(notes->itemText(36), QStringLiteral("A4"));
    QCOMPARE(notes->itemText(47), QStringLiteral("G#5"));
}

void TestFilterCalculator::printsTheTuningRow_data()
{
    QTest::addColumn<int>("noteItem");
    QTest::addColumn<QString>("q"); // committed to the box first unless empty
    QTest::addColumn<QString>("boost"); // likewise
    QTest::addColumn<QStringList>("settingLines");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("row");
    // The stored Q and boost start at the first bank's 11 and -6, whatever the boxes show.
    QTest::newRow("row 0: D2") << 5 << ""
                               << "" << QStringList() << "D2_6db_cut_Q11 : array[0..19] of string ="
                               << QByteArray::fromHex(kRow0);
    // Item 22 is G3, two items below A3 at 24. The title is built from the note, the stored boost
    // of -6 and the stored Q of 11.
    QTest::newRow("row 17: G3") << 22 << ""
                                << "" << QStringList()
                                << "G3_6db_cut_Q11 : array[0..19] of string ="
                                << QByteArray::fromHex(kRow17);
    // Item 15 is C3 (A2, A#2, B2, C3 from 12). Committing Q 12 and boost -20 logs one line each,
    // and the title becomes C3_20db_cut_Q12.
    QTest::newRow("row 18: C3") << 15 << "12"
                                << "-20" << QStringList { "Q: 12", "boost: -20" }
                                << "C3_20db_cut_Q12 : array[0..19] of string ="
                                << QByteArray::fromHex(kRow18);
}

void TestFilterCalculator::printsTheTuningRow()
{
    QFETCH(int, noteItem);
    QFETCH(QString, q);
    QFETCH(QString, boost);
    QFETCH(QStringList, settingLines);
    QFETCH(QString, title);
    QFETCH(QByteArray, row);
    EditorHarness editor;
    editor.start();
    // The log size is taken first so that only the lines the commits add are compared; with no
    // commits that is an empty list.
    qsizetype before = editor.log().size();
    if (!q.isEmpty())
        commit(editor, "edtQ", q);
    if (!boost.isEmpty())
        commit(editor, "edtBoost", boost);
    QCOMPARE(editor.log().mid(before), settingLines);

    before = editor.log().size();
    calc(editor, noteItem);
    const QStringList lines = editor.log().mid(before);
    // The output is a title line plus five coefficient lines of four bytes each, 20 bytes in all.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.first(), title);
    QCOMPARE(bytesOf(lines.mid(1)), row);
    // A successful calculation shows no dialog.
    QVERIFY(editor.dialogs.messages().isEmpty());
    if (noteItem == 5) {
        // For D2 the exact layout is checked as well: each byte is quoted, each line ends with ",
        // ", and the last ends with ");".
        QCOMPARE(lines.mid(1),
            (QStringList { "('00', '7F', 'F5', 'EC', ", "'FF', '00', '2B', '70', ",
                "'00', '7F', 'E1', 'AB', ", "'00', 'FF', 'D4', '90', ",
                "'FF', '80', '28', '6A');" }));
    }
}

void TestFilterCalculator::badBoxTextIsRefused_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Q must be a number above 0. The empty text, "inf" and "nan" count as not a number, and a
    // boost with a unit attached is refused too. Each message is the constant with the refused
    // text filled in.
    QTest::newRow("Q 0") << "edtQ"
                         << "0" << PeakingCalculator::kQNotAbove0.arg("0");
    QTest::newRow("Q below 0") << "edtQ"
                               << "-1.5" << PeakingCalculator::kQNotAbove0.arg("-1.5");
    QTest::newRow("Q not a number") << "edtQ"
                                    << "abc" << PeakingCalculator::kNotANumber.arg("abc");
    QTest::newRow("Q empty") << "edtQ"
                             << "" << PeakingCalculator::kNotANumber.arg("");
    QTest::newRow("Q infinite") << "edtQ"
                                << "inf" << PeakingCalculator::kNotANumber.arg("inf");
    QTest::newRow("boost not a number") << "edtBoost"
                                        << "6dB" << PeakingCalculator::kNotANumber.arg("6dB");
    QTest::newRow("boost nan") << "edtBoost"
                               << "nan" << PeakingCalculator::kNotANumber.arg("nan");
}

void TestFilterCalculator::badBoxTextIsRefused()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    EditorHarness editor;
    editor.start();
    // The box name is turned into Latin-1 to look up the control by object name.
    commit(editor, box.toLatin1().constData(), text);
    QCOMPARE(editor.dialogs.messages(), QStringList { message });

    // The stored values stayed: D2 still gives row 0.
    const qsizetype before = editor.log().size();
    // D2 still gives row 0, the row built from the stored 11 and -6, so the refused text changed
    // nothing.
    calc(editor, 5);
    const QStringList lines = editor.log().mid(before);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(bytesOf(lines.mid(1)), QByteArray::fromHex(kRow0));
}

void TestFilterCalculator::filterBeyondTheWordRangeIsRefused()
{
    EditorHarness editor;
    editor.start();
    // At +400 dB B0 is millions, far past the 256 a 32-bit word with 23 fraction bits holds.
    commit(editor, "edtBoost", QStringLiteral("400"));
    const qsizetype before = editor.log().size();
    calc(editor, 5);
    // Exactly one message is shown. Only the part before %1 is compared, since the value filled in
    // is not fixed here.
    QCOMPARE(editor.dialogs.messages().size(), 1);
    QVERIFY(editor.dialogs.messages().first().startsWith(
        PeakingCalculator::kOutOfRange.section(QStringLiteral("%1"), 0, 0)));
    // Only the message's own log line: no title, no coefficients.
    QCOMPARE(editor.log().mid(before), editor.dialogs.messages());

    // A boost back in range prints again.
    commit(editor, "edtBoost", QStringLiteral("-6"));
    const qsizetype again = editor.log().size();
    calc(editor, 5);
    // again + 1 skips the title line, so only the five coefficient lines are read; -6 is the
    // stored start value, which gives row 0.
    QCOMPARE(bytesOf(editor.log().mid(again + 1)), QByteArray::fromHex(kRow0));
}

QTEST_MAIN(TestFilterCalculator)
#include "tst_filter_calculator.moc"
