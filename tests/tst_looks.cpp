/*
 * Exercises WindowStyles together with RotaryDial and ToggleSwitch, the two controls its sheets
 * colour. WindowStyles puts one of the style sheets carried as :/styles/STYLE_n.qss onto the
 * application, reads a saved index from style.txt in a given folder, and writes a chosen index
 * back. Every test starts from the marker sheet kBefore that init sets, so a call that must leave
 * the look alone is checked against it. A call that must apply look n is checked against the raw
 * resource text from carriedSheet. The dial tests pin down its angle model: angles kept in (-180,
 * 180], a travel from -135 through 180 to -45 on which "up" lowers the angle, and a dead zone
 * between -135 and -45 that key presses and drags never report. The switch tests cover its
 * checkable-button signals, mouse and keyboard input, and accessibility.
 */
#include "looks/RotaryDial.h"
#include "looks/ToggleSwitch.h"
#include "looks/WindowStyles.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the exact text of resource sheet number, or an empty string when no such resource opens,
// which the tests treat as a missing look; this is what qApp->styleSheet() must equal after look
// number is applied.
QString carriedSheet(int number)
{
    QFile file(QStringLiteral(":/styles/STYLE_%1.qss").arg(number));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// On failure QVERIFY and QCOMPARE record it and return from this helper, not from the calling
// test; Truncate makes shorter content fully replace longer old content.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Yields the marker <missing> instead of an empty array when the file cannot be opened, so a
// deleted file never compares equal to an expected empty content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Sheet put on the application before every test; finding it afterwards proves a call left the
// look untouched.
const QString kBefore = QStringLiteral("/* look before */");

// Lists the QColor properties declared by the object's own class, with inherited ones skipped
// through propertyOffset, as name=#AARRGGBB, or name=unset when the colour is invalid, so a colour
// no sheet set shows up as unset.
QStringList colourProperties(const QObject *object)
{
    QStringList values;
    const QMetaObject *meta = object->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType().id() == QMetaType::QColor)
            values << QStringLiteral("%1=%2").arg(QString::fromLatin1(property.name()),
                property.read(object).value<QColor>().isValid()
                    ? property.read(object).value<QColor>().name(QColor::HexArgb)
                    : QStringLiteral("unset"));
    }
    return values;
}

// Holds the handler that captureWarnings replaced, so it can be restored once the capture is over.
QtMessageHandler previousHandler = nullptr;
QStringList capturedWarnings;
// Records each warning text and still passes every message on to the previous handler, so normal
// output is kept.
void captureWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        capturedWarnings << text;
    previousHandler(type, context, text);
}

} // namespace

class TestLooks : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so every row starts from the marker sheet.
    void init() { qApp->setStyleSheet(kBefore); }
    // Leaves the application without a sheet once all tests have run.
    void cleanupTestCase() { qApp->setStyleSheet(QString()); }

    void findsStylesWithoutRegardToCase_data();
    void findsStylesWithoutRegardToCase();
    void everyLookIsCompleteAndDistinct();
    void everyLookColoursTheCustomControls();
    void savedStyle_data();
    void savedStyle();
    void chooseStyleWritesTheIndexEveryTime();
    void chooseStyleKeepsTheLookWhenTheFileCannotBeWritten();

    void dialKeepsAnglesInRange_data();
    void dialKeepsAnglesInRange();
    void dialSignalsOnlyRealChanges();
    void dialKeysMoveAlongTheTravel_data();
    void dialKeysMoveAlongTheTravel();
    void dialKeysNeverEnterTheDeadZone();
    void dialWheelStepsByNotches();
    void dialDragFollowsThePointer();
    void dialDragCarriesOnFromTheOwnersSnap();
    void dialDragStopsAtTheEnds_data();
    void dialDragStopsAtTheEnds();
    void dialIsAccessible();

    void switchTogglesOnlyOnChange();
    void switchAnswersMouseAndSpace();
};

void TestLooks::findsStylesWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number"); // -1: no such style

    // applyStyle accepts Style_ followed by an index from 0 to 7 in any letter case; an extension,
    // a missing number or an out-of-range number is rejected.
    QTest::newRow("menu form") << "Style_3" << 3;
    QTest::newRow("upper case") << "STYLE_0" << 0;
    QTest::newRow("lower case") << "style_7" << 7;
    QTest::newRow("mixed case") << "sTyLe_5" << 5;
    QTest::newRow("beyond the eight") << "Style_8" << -1;
    QTest::newRow("negative") << "Style_-1" << -1;
    QTest::newRow("no number") << "Style_" << -1;
    QTest::newRow("with extension") << "Style_3.qss" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestLooks::findsStylesWithoutRegardToCase()
{
    QFETCH(QString, name);
    QFETCH(int, number);

    const WindowStyles styles;
    // A rejected name must return false and leave kBefore in place; an accepted one must put
    // exactly the resource text on the application.
    QCOMPARE(styles.applyStyle(name), number >= 0);
    QCOMPARE(qApp->styleSheet(), number >= 0 ? carriedSheet(number) : kBefore);
}

void TestLooks::everyLookIsCompleteAndDistinct()
{
    // Every control kind the windows use must be styled by every look; a look that forgot
    // one leaves that control in the previous look's colours or the platform's.
    const QStringList selectors = {
        "QWidget {",
        "QLabel",
        "QPushButton:hover",
        "QPushButton:pressed",
        "QPushButton:disabled",
        "QCheckBox::indicator:checked",
        "QRadioButton::indicator:checked",
        "QComboBox::drop-down",
        "QComboBox::down-arrow",
        "QComboBox QAbstractItemView",
        "QListWidget::item:selected",
        "QPlainTextEdit",
        "QScrollBar::handle:vertical",
        "QScrollBar::handle:horizontal",
        "QMenuBar::item:selected",
        "QMenu::item:selected",
        "QMenu::item:disabled",
        "QMenu::indicator:non-exclusive:checked",
        "QProgressBar::chunk",
        "QGroupBox::title",
        "QToolTip",
        "RotaryDial",
        "ToggleSwitch",
    };
    // Collects whole sheet texts; its size at the end equals kStyleCount only if no two looks are
    // identical.
    QSet<QString> seen;
    for (int n = 0; n < WindowStyles::kStyleCount; ++n) {
        const QString sheet = carriedSheet(n);
        QVERIFY2(!sheet.isEmpty(), qPrintable(QStringLiteral("STYLE_%1 missing").arg(n)));
        for (const QString &selector : selectors)
            QVERIFY2(sheet.contains(selector),
                qPrintable(QStringLiteral("STYLE_%1 lacks %2").arg(n).arg(selector)));
        seen.insert(sheet);

        // Qt only warns about a sheet it cannot parse, so listen for that while widgets of
        // every kind are polished with it.
        capturedWarnings.clear();
        // The capture spans applying the sheet and polishing the window, the dial and the toggle,
        // and the old handler is back before the result is judged.
        previousHandler = qInstallMessageHandler(captureWarnings);
        QVERIFY(WindowStyles().applyStyle(WindowStyles::styleName(n)));
        QWidget window;
        RotaryDial dial(&window);
        ToggleSwitch toggle(&window);
        // Polishing applies the sheet to each widget, which is where a parse warning about its
        // rules would appear.
        window.ensurePolished();
        dial.ensurePolished();
        toggle.ensurePolished();
        qInstallMessageHandler(previousHandler);
        QVERIFY2(capturedWarnings.isEmpty(), qPrintable(capturedWarnings.join('\n')));
    }
    QCOMPARE(seen.size(), WindowStyles::kStyleCount);
}

void TestLooks::everyLookColoursTheCustomControls()
{
    // Colours set through qproperty- stay on a widget when the next sheet does not set them,
    // so each look must set all of them; and the looks must differ on the knob itself.
    QSet<QString> dialLooks;
    for (int n = 0; n < WindowStyles::kStyleCount; ++n) {
        QVERIFY(WindowStyles().applyStyle(WindowStyles::styleName(n)));
        RotaryDial dial;
        ToggleSwitch toggle;
        dial.ensurePolished();
        toggle.ensurePolished();
        const QStringList colours = colourProperties(&dial) + colourProperties(&toggle);
        // The dial and the switch together must declare at least 14 QColor properties; fewer would
        // mean colours were removed from the check.
        QVERIFY(colours.size() >= 14);
        for (const QString &colour : colours)
            QVERIFY2(!colour.endsWith("unset"),
                qPrintable(QStringLiteral("STYLE_%1: %2").arg(n).arg(colour)));
        // Only the dial's colours go into the distinctness check, so two looks may share switch
        // colours but never every dial colour.
        dialLooks.insert(colourProperties(&dial).join(';'));
    }
    QCOMPARE(dialLooks.size(), WindowStyles::kStyleCount);
}

void TestLooks::savedStyle_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected"); // -1: the look before stays

    // Rows with no usable number fall back to look 0 and return true; only a parsed number outside
    // 0..7 is rejected and leaves kBefore.
    QTest::newRow("no file") << false << QByteArray() << 0;
    QTest::newRow("3") << true << QByteArray("3") << 3;
    QTest::newRow("7, which the menu cannot choose") << true << QByteArray("7") << 7;
    // The byte-order marks of UTF-8 and little-endian UTF-16 are skipped before the digits; the
    // UTF-16 row passes the explicit length 4 because of its embedded zero byte.
    QTest::newRow("UTF-8 byte-order mark") << true
                                           << QByteArray("\xEF\xBB\xBF"
                                                         "5")
                                           << 5;
    QTest::newRow("UTF-16 byte-order mark") << true
                                            << QByteArray("\xFF\xFE"
                                                          "4\0",
                                                   4)
                                            << 4;
    // A leading zero is still read as the number, while letters, a blank, a line break or an
    // overflowing value make the whole content unusable and select look 0.
    QTest::newRow("leading zero") << true << QByteArray("03") << 3;
    QTest::newRow("letters") << true << QByteArray("abc") << 0;
    QTest::newRow("empty") << true << QByteArray("") << 0;
    QTest::newRow("trailing line break") << true << QByteArray("3\n") << 0;
    QTest::newRow("leading blank") << true << QByteArray(" 3") << 0;
    QTest::newRow("too large for a number") << true << QByteArray("99999999999") << 0;
    QTest::newRow("8 has no look") << true << QByteArray("8") << -1;
    QTest::newRow("-1 has no look") << true << QByteArray("-1") << -1;
}

void TestLooks::savedStyle()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(int, expected);

    // A fresh folder for each row, so a file left by one row never feeds the next; with fileExists
    // false the folder stays empty.
    QTemporaryDir maker;
    QVERIFY(maker.isValid());
    const QString path = maker.filePath("style.txt");
    if (fileExists)
        writeFile(path, content);

    // applySavedStyle is given the folder and finds style.txt inside it.
    QCOMPARE(WindowStyles().applySavedStyle(maker.path()), expected >= 0);
    QCOMPARE(qApp->styleSheet(), expected >= 0 ? carriedSheet(expected) : kBefore);
    // Reading never creates or rewrites the file.
    QCOMPARE(QFile::exists(path), fileExists);
    if (fileExists)
        QCOMPARE(readFile(path), content);
}

void TestLooks::chooseStyleWritesTheIndexEveryTime()
{
    QTemporaryDir maker;
    // Starts from content that is not plain digits, with a byte-order mark, a number with no look
    // and a CRLF, to prove chooseStyle replaces the file rather than editing it.
    const QString path = maker.filePath("style.txt");
    writeFile(path,
        "\xEF\xBB\xBF"
        "12345\r\n");

    const WindowStyles styles;
    QVERIFY(styles.chooseStyle(3, maker.path()));
    QCOMPARE(qApp->styleSheet(), carriedSheet(3));
    // The file holds only the digit, with no byte-order mark and no line end; the savedStyle rows
    // show a trailing line break would not read back as this look.
    QCOMPARE(readFile(path), QByteArray("3"));

    // The same choice again still writes the file.
    QVERIFY(QFile::remove(path));
    QVERIFY(styles.chooseStyle(3, maker.path()));
    QCOMPARE(readFile(path), QByteArray("3"));

    QVERIFY(styles.chooseStyle(0, maker.path()));
    QCOMPARE(qApp->styleSheet(), carriedSheet(0));
    QCOMPARE(readFile(path), QByteArray("0"));

    // What was written is what start-up applies.
    qApp->setStyleSheet(kBefore);
    QVERIFY(styles.applySavedStyle(maker.path()));
    QCOMPARE(qApp->styleSheet(), carriedSheet(0));
}

void TestLooks::chooseStyleKeepsTheLookWhenTheFileCannotBeWritten()
{
    QTemporaryDir temp;
    // A path inside the temporary folder that is never created, so writing style.txt under it
    // fails.
    const QString missingFolder = temp.filePath("no such folder");
    // chooseStyle returns false for the failed write, yet look 6 is on the application afterwards.
    QVERIFY(!WindowStyles().chooseStyle(6, missingFolder));
    QCOMPARE(qApp->styleSheet(), carriedSheet(6));
}

void TestLooks::dialKeepsAnglesInRange_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("expected");

    // Angles are brought into (-180, 180] by whole turns: -180 becomes 180, 181 becomes -179, 270
    // becomes -90, and -540 plus two turns is 180.
    QTest::newRow("minimum") << -135 << -135;
    QTest::newRow("maximum") << -45 << -45;
    QTest::newRow("180") << 180 << 180;
    QTest::newRow("-180 is 180") << -180 << 180;
    QTest::newRow("-179") << -179 << -179;
    QTest::newRow("181 wraps") << 181 << -179;
    QTest::newRow("270 wraps") << 270 << -90;
    QTest::newRow("full turn") << 360 << 0;
    QTest::newRow("one and a half turns back") << -540 << 180;
}

void TestLooks::dialKeepsAnglesInRange()
{
    QFETCH(int, set);
    QFETCH(int, expected);

    RotaryDial dial;
    dial.setAngle(set);
    QCOMPARE(dial.angle(), expected);
}

void TestLooks::dialSignalsOnlyRealChanges()
{
    RotaryDial dial;
    // A new dial starts at its minimum, -135.
    QCOMPARE(dial.angle(), RotaryDial::kMinimumAngle);
    QSignalSpy spy(&dial, &RotaryDial::angleChanged);

    // Setting the current angle again, or another number for the same position such as 450 for 90
    // or -180 for 180, emits nothing; angleChanged carries the normalised angle.
    dial.setAngle(-135);
    QCOMPARE(spy.count(), 0);
    dial.setAngle(90);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 90);
    dial.setAngle(90);
    dial.setAngle(450); // the same position
    QCOMPARE(spy.count(), 1);
    dial.setAngle(180);
    dial.setAngle(-180);
    QCOMPARE(spy.count(), 2);
    // The owner may set a dead-zone angle; the dial keeps it as given.
    dial.setAngle(-90);
    QCOMPARE(dial.angle(), -90);
    QCOMPARE(spy.count(), 3);
}

void TestLooks::dialKeysMoveAlongTheTravel_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");

    // Up lowers the angle: one step up from -135 is -136, and the travel carries on past -180 to
    // 180 and down to -45. Right counts as up, left as down.
    QTest::newRow("up from the minimum") << -135 << 1 << int(Qt::Key_Up) << -136;
    QTest::newRow("right is up") << 0 << 1 << int(Qt::Key_Right) << -1;
    QTest::newRow("down stops at the minimum") << -135 << 1 << int(Qt::Key_Down) << -135;
    QTest::newRow("left is down") << 0 << 1 << int(Qt::Key_Left) << 1;
    // Keys clamp at both ends instead of wrapping into the dead zone; a four-degree step from -47
    // stops at -45.
    QTest::newRow("up stops at the maximum") << -45 << 1 << int(Qt::Key_Up) << -45;
    QTest::newRow("up onto the maximum") << -46 << 1 << int(Qt::Key_Up) << -45;
    QTest::newRow("across the left seam") << -179 << 1 << int(Qt::Key_Up) << 180;
    QTest::newRow("back across the seam") << 180 << 1 << int(Qt::Key_Down) << -179;
    QTest::newRow("level step") << -135 << 4 << int(Qt::Key_Up) << -139;
    QTest::newRow("level step clamps") << -47 << 4 << int(Qt::Key_Up) << -45;
    // These rows expect a page of 27 degrees: PageUp from -135 gives -162 and PageDown from -45
    // gives -18. End and Home jump to the maximum and the minimum.
    QTest::newRow("page up") << -135 << 1 << int(Qt::Key_PageUp) << -162;
    QTest::newRow("page down") << -45 << 1 << int(Qt::Key_PageDown) << -18;
    QTest::newRow("end") << 90 << 1 << int(Qt::Key_End) << -45;
    QTest::newRow("home") << 90 << 1 << int(Qt::Key_Home) << -135;
    // From a dead-zone angle a step starts at the nearer end; the middle counts as minimum.
    QTest::newRow("dead zone near maximum") << -60 << 1 << int(Qt::Key_Up) << -45;
    // From -120 the minimum is 15 degrees away and the nearer end, so Up steps from -135 to -136
    // and Down stays at -135; from -60 the maximum is nearer and Up stops on it.
    QTest::newRow("dead zone near minimum, up") << -120 << 1 << int(Qt::Key_Up) << -136;
    QTest::newRow("dead zone near minimum, down") << -120 << 1 << int(Qt::Key_Down) << -135;
    QTest::newRow("dead zone middle") << -90 << 1 << int(Qt::Key_Up) << -136;
}

void TestLooks::dialKeysMoveAlongTheTravel()
{
    QFETCH(int, start);
    QFETCH(int, step);
    QFETCH(int, key);
    QFETCH(int, expected);

    RotaryDial dial;
    dial.setAngle(start);
    dial.setSingleStep(step);
    QTest::keyClick(&dial, Qt::Key(key));
    QCOMPARE(dial.angle(), expected);
}

void TestLooks::dialKeysNeverEnterTheDeadZone()
{
    RotaryDial dial;
    QList<int> travels;
    // Each change must land outside the dead zone, and travelOf must count it as the next degree
    // of travel.
    connect(&dial, &RotaryDial::angleChanged, this, [&](int angle) {
        QVERIFY2(!RotaryDial::isInDeadZone(angle), qPrintable(QString::number(angle)));
        travels << RotaryDial::travelOf(angle);
    });
    // 300 presses are more than the travel, so the later ones hit the stop; the count check shows
    // they emit nothing.
    for (int i = 0; i < 300; ++i)
        QTest::keyClick(&dial, Qt::Key_Up);
    QCOMPARE(dial.angle(), RotaryDial::kMaximumAngle);
    // Every degree of the travel, in order, and nothing once the maximum is reached.
    QCOMPARE(travels.size(), RotaryDial::kTravel);
    // The first press reaches -136 at travel 1 and the last reaches -45 at travel kTravel, one
    // degree per press.
    for (int i = 0; i < travels.size(); ++i)
        QCOMPARE(travels.at(i), i + 1);
}

void TestLooks::dialWheelStepsByNotches()
{
    RotaryDial dial;
    QSignalSpy spy(&dial, &RotaryDial::angleChanged);
    // Sends a vertical wheel event at the dial's centre; a positive delta turns the dial up, and
    // 120 units make one notch of one step.
    const auto turnWheel = [&dial](int delta) {
        const QPointF centre(dial.width() / 2.0, dial.height() / 2.0);
        QWheelEvent event(centre, dial.mapToGlobal(centre), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&dial, &event);
    };

    turnWheel(-120); // towards the user: down, already at the minimum
    QCOMPARE(spy.count(), 0);
    turnWheel(120);
    QCOMPARE(dial.angle(), -136);
    turnWheel(60); // half a notch does nothing until the other half comes
    QCOMPARE(dial.angle(), -136);
    turnWheel(60);
    QCOMPARE(dial.angle(), -137);

    dial.setAngle(-47);
    // Three notches from -47 would pass the maximum, so the wheel clamps at -45 as the keys do.
    turnWheel(3 * 120);
    QCOMPARE(dial.angle(), -45);
}

void TestLooks::dialDragFollowsThePointer()
{
    RotaryDial dial;
    dial.resize(100, 100);
    dial.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dial));
    const QPointF centre(50, 50);
    // Pointer position on a circle of radius 40 around the centre of the 100 by 100 dial, at a
    // mathematical angle in degrees; y is negated because widget y grows downward, so 90 is
    // straight above the centre.
    const auto at = [&](double degrees) {
        const double r = qDegreesToRadians(degrees);
        return (centre + QPointF(40 * std::cos(r), -40 * std::sin(r))).toPoint();
    };

    // Pressing does not move the knob; turning the pointer clockwise turns it up.
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, at(90));
    QCOMPARE(dial.angle(), -135);
    // The knob turns by the pointer's change in angle, not to the pointer's angle: 45 degrees
    // clockwise from the press takes -135 to -180, kept as 180, then on to 135, and after a
    // further 90 degrees to 45.
    QTest::mouseMove(&dial, at(45));
    QCOMPARE(dial.angle(), 180);
    QTest::mouseMove(&dial, at(0));
    QCOMPARE(dial.angle(), 135);
    QTest::mouseMove(&dial, at(-45));
    QTest::mouseMove(&dial, at(-90));
    QCOMPARE(dial.angle(), 45);
    // Anticlockwise turns it back down.
    QTest::mouseMove(&dial, at(-45));
    QCOMPARE(dial.angle(), 90);
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, at(-45));
    // After the release, moving the pointer no longer turns the knob.
    QTest::mouseMove(&dial, at(45));
    QCOMPARE(dial.angle(), 90);

    // A drag past the maximum stops there, as a knob does.
    dial.setAngle(-45);
    // Moving the pointer 30 degrees clockwise from a knob already at -45 would leave the travel,
    // so the angle stays at -45.
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, at(0));
    QTest::mouseMove(&dial, at(-30));
    QCOMPARE(dial.angle(), -45);
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, at(-30));
}

void TestLooks::dialDragCarriesOnFromTheOwnersSnap()
{
    RotaryDial dial;
    dial.resize(100, 100);
    dial.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dial));
    // The owner snaps dead-zone angles to the nearer end, as the effect window does.
    connect(&dial, &RotaryDial::angleChanged, &dial, [&dial](int angle) {
        if (RotaryDial::isInDeadZone(angle))
            dial.setAngle(angle <= -90 ? RotaryDial::kMinimumAngle : RotaryDial::kMaximumAngle);
    });
    const auto at = [](double degrees) {
        const double r = qDegreesToRadians(degrees);
        return QPointF(50 + 40 * std::cos(r), 50 - 40 * std::sin(r)).toPoint();
    };
    // The drag starts from -30; a 30-degree clockwise move gives -60, inside the dead zone, which
    // the owner's slot snaps to -45 from within angleChanged.
    dial.setAngle(-30);
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, at(0));
    QTest::mouseMove(&dial, at(-30)); // would be -60: snapped to -45
    QCOMPARE(dial.angle(), -45);
    QTest::mouseMove(&dial, at(0)); // back up by 30 from where the owner put it
    QCOMPARE(dial.angle(), -15);
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, at(0));
}

void TestLooks::dialDragStopsAtTheEnds_data()
{
    // The knob's angle, then the pointer's angles: pressed at the first, moved through the rest.
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("pointer");
    QTest::addColumn<int>("expected");
    // -135 to -80 is 55 degrees anticlockwise, below the minimum, and -45 to -100 is 55 degrees
    // clockwise, past the maximum; both knobs stay at their end.
    QTest::newRow("one fast move below the minimum") << -135 << QList<int> { -135, -80 } << -135;
    QTest::newRow("one fast move past the maximum") << -45 << QList<int> { -45, -100 } << -45;
    // From -130, a 30-degree anticlockwise move would give -100, inside the dead zone, and the
    // knob rests on the minimum instead.
    QTest::newRow("into the dead zone from near the minimum")
        << -130 << QList<int> { 0, 30 } << -135;
    QTest::newRow("past the maximum in small steps")
        << -30 << QList<int> { 0, -10, -20, -30, -40, -50 } << -45;
    // The 45 degrees pushed past the minimum are not stored: turning back by 45 moves the knob at
    // once, from -135 to 180.
    QTest::newRow("back from the stop turns at once") << -135 << QList<int> { 90, 135, 90 } << 180;
    QTest::newRow("all the way round stays on the travel")
        << -135 << QList<int> { -135, 180, 90, 0, -45, -90, -135 } << -45;
}

void TestLooks::dialDragStopsAtTheEnds()
{
    QFETCH(int, start);
    QFETCH(QList<int>, pointer);
    QFETCH(int, expected);
    RotaryDial dial;
    dial.resize(100, 100);
    dial.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dial));
    const auto at = [](double degrees) {
        const double r = qDegreesToRadians(degrees);
        return QPointF(50 + 40 * std::cos(r), 50 - 40 * std::sin(r)).toPoint();
    };
    dial.setAngle(start);
    QList<int> reported;
    // Collects every reported angle, so the end check covers each one and not only the final
    // angle.
    connect(&dial, &RotaryDial::angleChanged, &dial, [&reported](int a) { reported << a; });
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, at(pointer.first()));
    for (int i = 1; i < pointer.size(); ++i)
        QTest::mouseMove(&dial, at(pointer.at(i)));
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, at(pointer.last()));
    QCOMPARE(dial.angle(), expected);
    for (int a : std::as_const(reported))
        QVERIFY2(!RotaryDial::isInDeadZone(a), qPrintable(QString::number(a)));
}

void TestLooks::dialIsAccessible()
{
    RotaryDial dial;
    // The caption serves as the accessible name until setName gives one; the accessible value
    // follows the angle, and the value text is whatever setValueText set.
    dial.setCaption("Dry");
    dial.setAngle(90);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&dial);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Dial);
    QCOMPARE(iface->text(QAccessible::Name), QString("Dry"));
    dial.setName("Dry level");
    QCOMPARE(iface->text(QAccessible::Name), QString("Dry level"));
    QVERIFY(iface->valueInterface());
    QCOMPARE(iface->valueInterface()->currentValue().toInt(), 90);
    dial.setValueText("50%");
    QCOMPARE(iface->text(QAccessible::Value), QString("50%"));
}

void TestLooks::switchTogglesOnlyOnChange()
{
    // A new ToggleSwitch is checkable and unchecked; toggled fires only when setChecked changes
    // the state, and it carries the new state.
    ToggleSwitch toggle("Bypass");
    QVERIFY(toggle.isCheckable());
    QVERIFY(!toggle.isChecked());
    QSignalSpy spy(&toggle, &ToggleSwitch::toggled);

    toggle.setChecked(false);
    QCOMPARE(spy.count(), 0);
    toggle.setChecked(true);
    toggle.setChecked(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    toggle.setChecked(false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void TestLooks::switchAnswersMouseAndSpace()
{
    ToggleSwitch toggle("Limit Range");
    toggle.setOnText("ON");
    toggle.setOffText("OFF");
    toggle.resize(toggle.sizeHint());
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    QSignalSpy spy(&toggle, &ToggleSwitch::toggled);

    // A click and then Space each flip the switch once, which gives two toggled signals.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QVERIFY(toggle.isChecked());
    QTest::keyClick(&toggle, Qt::Key_Space);
    QVERIFY(!toggle.isChecked());
    QCOMPARE(spy.count(), 2);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&toggle);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QString("Limit Range"));
    toggle.setChecked(true);
    QVERIFY(iface->state().checked);

    // A disabled switch ignores the click, so it stays checked and the count stays at three; the
    // third signal comes from setChecked(true) above.
    toggle.setEnabled(false);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QVERIFY(toggle.isChecked());
    QCOMPARE(spy.count(), 3);
}

QTEST_MAIN(TestLooks)
#include "tst_looks.moc"
