// The note-cut window: at most two notes, and the 0x09 message that stores them.

#include "app/TformMain.h"
#include "fx/NoteCutFilter.h"
#include "notecut/TformNoteTrackingFilter.h"
#include "support/EditorHarness.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

namespace {

// Takes the fifth entry of the application's window list and ends the whole run with qFatal when
// it is not a TformNoteTrackingFilter, so every test here depends on that window order.
TformNoteTrackingFilter &windowOf(EditorHarness &editor)
{
    auto *window = qobject_cast<TformNoteTrackingFilter *>(editor.app->windows().at(4));
    if (!window)
        qFatal("the fifth window is not the note-cut window");
    return *window;
}

// Looks the check box up by object name; a missing name ends the run instead of handing back null.
QCheckBox *box(TformNoteTrackingFilter &window, const char *name)
{
    auto *b = window.findChild<QCheckBox *>(QLatin1String(name));
    if (!b)
        qFatal("no box %s", name);
    return b;
}

// The boxes that can be changed, by name.
QStringList enabledBoxes(TformNoteTrackingFilter &window)
{
    // Walks kNotes in table order, so the list comes out in note order (A2 first), not in the
    // order the boxes were ticked.
    QStringList names;
    for (const NoteCutFilter::Note &note : NoteCutFilter::kNotes) {
        if (box(window, note.control)->isEnabled())
            names << QLatin1String(note.control);
    }
    return names;
}

QStringList allBoxes()
{
    QStringList names;
    for (const NoteCutFilter::Note &note : NoteCutFilter::kNotes)
        names << QLatin1String(note.control);
    return names;
}

} // namespace

class TestNoteCut : public QObject {
    Q_OBJECT

private slots:
    void windowIsBuiltAndNeverShown();
    void atMostTwoNotes();
    void saveSendsTheChosenNotes_data();
    void saveSendsTheChosenNotes();
};

void TestNoteCut::windowIsBuiltAndNeverShown()
{
    EditorHarness editor;
    editor.start();
    editor.main().show();
    QCoreApplication::processEvents();
    // The window exists once the editor has started and the main window is shown, yet it stays
    // hidden.
    TformNoteTrackingFilter &window = windowOf(editor);
    QCOMPARE(window.windowTitle(), QStringLiteral("Note Cut"));
    QVERIFY(window.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!window.isVisible());
    QStringList texts;
    for (const NoteCutFilter::Note &note : NoteCutFilter::kNotes) {
        QCheckBox *b = box(window, note.control);
        texts << b->text();
        QVERIFY(!b->isChecked());
    }
    // Labels follow kNotes, which also gives each note its index in the message: A2 is 0, A#2 is
    // 1, D3 is 5, D#3 is 6 and E3 is 7.
    QCOMPARE(texts, (QStringList { "A2", "A#2", "B2", "C3", "C#3", "D3", "D#3", "E3" }));
    QCOMPARE(enabledBoxes(window), allBoxes());
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btnSave"))->text(), "Save");
    QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btnGet"))->text(), "Get");
}

void TestNoteCut::atMostTwoNotes()
{
    EditorHarness editor;
    editor.start();
    TformNoteTrackingFilter &window = windowOf(editor);

    // With one note ticked, every box can still be changed.
    box(window, "chkDdiesis3")->setChecked(true);
    QCOMPARE(enabledBoxes(window), allBoxes());
    box(window, "chkAdiesis2")->setChecked(true);
    // With two chosen only those two can change.
    QCOMPARE(enabledBoxes(window), (QStringList { "chkAdiesis2", "chkDdiesis3" }));
    // A third note set from code is refused as well.
    box(window, "chkE3")->setChecked(true);
    QVERIFY(!box(window, "chkE3")->isChecked());
    // tickedCount stays 2, so the refused box did not reach the filter's state either.
    QCOMPARE(window.filter().tickedCount(), 2);
    QCOMPARE(enabledBoxes(window), (QStringList { "chkAdiesis2", "chkDdiesis3" }));

    // Clearing one of two notes frees every box again.
    box(window, "chkAdiesis2")->setChecked(false);
    QCOMPARE(enabledBoxes(window), allBoxes());
    QCOMPARE(window.filter().tickedCount(), 1);
    box(window, "chkE3")->setChecked(true);
    // 09, then the two note indices with the lower one first: D#3 is 6 and E3 is 7, giving 090607.
    QCOMPARE(window.filter().messageText(), QStringLiteral("090607"));
}

void TestNoteCut::saveSendsTheChosenNotes_data()
{
    QTest::addColumn<QStringList>("ticked"); // in the order the player ticks them
    QTest::addColumn<QString>("message");
    // An empty slot is sent as FF, so no notes gives 09FFFF and a single note fills only the first
    // slot.
    QTest::newRow("none") << QStringList() << "09FFFF";
    QTest::newRow("D3") << QStringList { "chkD3" } << "0905FF";
    // Ticking D#3 before A#2 still puts A#2's index 1 ahead of D#3's 6.
    QTest::newRow("D#3, then A#2") << QStringList { "chkDdiesis3", "chkAdiesis2" } << "090106";
    QTest::newRow("A2 and E3") << QStringList { "chkA2", "chkE3" } << "090007";
    QTest::newRow("E3 alone") << QStringList { "chkE3" } << "0907FF";
}

void TestNoteCut::saveSendsTheChosenNotes()
{
    QFETCH(QStringList, ticked);
    QFETCH(QString, message);
    LinkedEditor e;
    e.start();
    e.link();
    QVERIFY(e.settle());
    // Clears what linking sent, so the log then holds only what Save sends.
    e.pedal().clearCommandLog();
    TformNoteTrackingFilter &window = windowOf(e.editor);
    for (const QString &name : ticked)
        box(window, name.toLatin1().constData())->setChecked(true);

    // Keeps the editor log length, so only the lines written by the click are compared.
    const qsizetype before = e.editor.log().size();
    window.findChild<QPushButton *>(QStringLiteral("btnSave"))->click();

    QCOMPARE(e.pedal().commandLog(), QList<QByteArray> { QByteArray::fromHex(message.toLatin1()) });
    // The pedal keeps the two note bytes, which are hex characters 2-3 and 4-5 of the message.
    QCOMPARE(e.pedal().noteFilterFirst(), quint8(message.mid(2, 2).toUInt(nullptr, 16)));
    QCOMPARE(e.pedal().noteFilterSecond(), quint8(message.mid(4, 2).toUInt(nullptr, 16)));
    // The editor logs each byte, then the whole message, then the line "3", in that order.
    QCOMPARE(e.editor.log().mid(before),
        (QStringList { "byte 1: " + message.mid(2, 2), "byte 2: " + message.mid(4, 2),
            "Set note filters: " + message, "3" }));
}

QTEST_MAIN(TestNoteCut)
#include "tst_note_cut.moc"
