/*
 * Exercises the effect-settings window TformFXsettings with Qt Test. Layout checks build the
 * window on an editor that was started without a pedal. Behaviour checks use the LinkedWindow
 * fixture, which links the editor to a simulated pedal and shows the window. Tests move controls,
 * feed status blocks to the window's decoders, or build the assign and footswitch messages. They
 * then compare three things: the parameter records, the byte messages in the pedal's command log,
 * and the editor's log and dialogs. The shared EditorState flags LoadingFromDevice and
 * CurrentTuning decide which handlers send or refuse. Dial messages wait in the writer's throttle,
 * so a test must flush it before it reads dial commands.
 */
#include "app/TformMain.h"
#include "editor/EditorState.h"
#include "fx/ParameterTable.h"
#include "fx/ParameterWriter.h"
#include "fxwindow/FxWindowTexts.h"
#include "fxwindow/TformFXsettings.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "link/bridges/SimulatedBridge.h"
#include "looks/RotaryDial.h"
#include "looks/ToggleSwitch.h"
#include "looks/WindowStyles.h"
#include "platform/Wait.h"
#include "session/Sound.h"
#include "session/StatusBlock.h"
#include "support/EditorHarness.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <memory>

namespace T = FxWindowTexts;
using PT = ParameterTable;

// The editor linked to a simulated pedal running image 0013, with the effect window opened on
// that image so the parameter addresses are read; the pedal's command log starts empty.
struct LinkedWindow {
    // Owns the running editor application; context() reaches its state, records, writer and
    // exchange through it.
    EditorHarness editor;
    // The pedal model the editor links to; its command log holds each message the window sent, as
    // raw bytes.
    SimulatedBridge bridge;
    // Held by pointer so it is built only after the editor is started and linked. The window takes
    // the editor's context when it is constructed.
    std::unique_ptr<TformFXsettings> window;

    // Image 0013 is the default because most expected messages below use its addresses (Dry
    // 0x0027, Wave Clip 0x00C6, Harmonic Pitch 0x0052).
    explicit LinkedWindow(const QString &effect = QStringLiteral("Brumo MK3 0013"))
    {
        // Passing the bridge makes the Connect action link to the simulated pedal rather than to a
        // USB device.
        editor.start({ &bridge });
        // Linking first means the records hold the pedal's values before the window reads them.
        editor.main().menuConnect->trigger();
        // Must be set before show(), because showing the window loads the parameter addresses of
        // the selected effect's image.
        context().state.SelectedEffectName = effect;
        window = std::make_unique<TformFXsettings>(context());
        window->show();
        // Linking may have left an echoed dial message waiting.
        Wait::until([this] { return !context().writer.hasPendingDial(); }, std::chrono::seconds(2));
        // Cleared after the wait, so a test's commands() holds only messages caused by that test.
        bridge.pedal().clearCommandLog();
    }
    // Destroys the window first, while the editor context it refers to still exists.
    ~LinkedWindow() { window.reset(); }

    EditorContext &context() { return editor.app->context(); }
    EditorState &state() { return context().state; }
    ParameterTable &parameters() { return context().parameters; }
    // Each entry is one message as the pedal received it, comparable with bytes("...") below.
    const QList<QByteArray> &commands() { return bridge.pedal().commandLog(); }
    void clearCommands() { bridge.pedal().clearCommandLog(); }
    // Lets the dial throttle's tick write its message.
    void flushThrottle() { QTRY_VERIFY_WITH_TIMEOUT(!context().writer.hasPendingDial(), 2000); }
    // A status block of 102 zero bytes with the given bytes set.
    void receive(const QList<QPair<int, quint8>> &bytes)
    {
        // Unset bytes read as 0, so a test only names the fields it checks: tuning 0, flags off,
        // bypass byte 0, parameter words 0.
        QByteArray block(102, '\0');
        for (const auto &[index, value] : bytes)
            block[index] = char(value);
        // Writes straight into the exchange's receive buffer, which status() decodes. No transport
        // traffic is involved.
        context().exchange.received_bytes_array = block;
    }
    // The block last received, read as the status request reads it.
    StatusBlock status() { return *StatusBlock::decode(context().exchange.received_bytes_array); }
};

// Turns the hex text of an expected message into the raw bytes the pedal logs. For example, "0D01"
// becomes two bytes 0x0D and 0x01.
static QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// QTest runs each private slot as a test. A slot ending in _data fills the rows that the slot of
// the same name then runs once per row.
class TestFxWindow : public QObject {
    Q_OBJECT

private slots:
    // Layout and initial-state checks; each builds its own unlinked window.
    void windowFrame();
    void everythingFitsInEveryLook();
    void dials_data();
    void dials();
    void switches_data();
    void switches();
    void lists_data();
    void lists();
    void hints_data();
    void hints();

    // Control handlers: what each change stores and sends, and how the loading flag and the tuning
    // rule change that.
    void loadingSilencesGuardedHandlers_data();
    void loadingSilencesGuardedHandlers();
    void dialSnapsAndStoresItsWord();
    void onlyTheLastDialOfABurstIsSent();
    void harmonicPitchPlus12();
    void noteCutNeedsATuning();
    void noteCutWithTuning();
    void tuningAndSemitoneLists_data();
    void tuningAndSemitoneLists();
    void bypassSwitch();
    void rightClickOnDominantNoteCut();
    void showReadsTheAddresses();
    void enableEffectControls();
    void enableAllParametersToggle();

    // Decoders that read a status block into controls and records.
    void footswitchMode_data();
    void footswitchMode();
    void tuningBytes();
    void assignmentsExample();
    void sharedAddressShowsTheLastRecord();
    void assignmentDecodeWhileLoadingShowsNoMessage();
    void bypassStatus_data();
    void bypassStatus();
    void parameterValuesSetTheControls();
    void parameterValuesLogLines();
    void decodeWhileNotLoadingEchoes();
    void presetValueMatchingTheDialSendsNothing();
    void presetSendsWhatDiffersInControlOrder();

    // Building and uploading the assign and footswitch messages.
    void assignMessage();
    void assignListsNeedATuningForNoteCuts();
    void assignUpload();
    void assignAnsweredNo();
    void footswitchMessage_data();
    void footswitchMessage();
};

void TestFxWindow::windowFrame()
{
    EditorHarness editor;
    // Started without a bridge, so nothing is linked and the window shows its built-in defaults.
    editor.start();
    TformFXsettings window(editor.app->context());
    QCOMPARE(window.objectName(), QStringLiteral("TformFXsettings"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(window.size(), QSize(440, 432));
    QVERIFY(window.isWindow());
    QCOMPARE(window.Rectangle2->title(), QStringLiteral("Tracking Functions"));
    QCOMPARE(window.Rectangle3->title(), QStringLiteral("Noise Gate"));
    QCOMPARE(window.lblAssignControls->title(), QStringLiteral("Assign Controls"));
    QVERIFY(window.dial1stHarmonic->parentWidget() == window.Rectangle1);
    QVERIFY(window.cmbVariableWavePitch->parentWidget() == window.Rectangle1);
    QVERIFY(window.dialNoiseGateThreshold->parentWidget() == window.Rectangle3);
    QVERIFY(window.swtNoiseGateStatus->parentWidget() == window.Rectangle3);
    QVERIFY(window.chkHighNoteCut->parentWidget() == window.Rectangle2);
    // Building the window sends nothing and logs nothing.
    QVERIFY(editor.log().isEmpty());
    QCOMPARE(window.assignments().ControlAssigned(), (std::array<bool, 5> {}));
}

void TestFxWindow::everythingFitsInEveryLook()
{
    // The window has a fixed size, so a look with larger text or padding must still leave room
    // for every caption and text: nothing elided, clipped or pushed out of the window.
    EditorHarness editor;
    editor.start();
    QStringList faults;
    // Runs the whole check under every look the style table defines, gathering faults instead of
    // stopping at the first.
    for (int n = 0; n < WindowStyles::kStyleCount; ++n) {
        QVERIFY(WindowStyles().applyStyle(WindowStyles::styleName(n)));
        // A fresh window per look, so its geometry comes from the look now applied.
        TformFXsettings window(editor.app->context());
        window.show();
        // Geometry and size hints are final only once the window is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect inside = window.rect();
        for (QWidget *w : window.findChildren<QWidget *>()) {
            // Hidden controls and child windows such as list popups are not part of the fixed
            // layout.
            if (!w->isVisible() || w->isWindow())
                continue;
            const QString where = QStringLiteral("STYLE_%1 %2").arg(n).arg(w->objectName());
            // Maps the child's origin into window coordinates, so nested frames are tested against
            // the window's own rectangle.
            const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
            if (!inside.contains(r))
                faults << where + QStringLiteral(" leaves the window");
            // No two controls side by side may cover each other.
            for (QWidget *other : w->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                // The name comparison reports each overlapping pair once instead of twice.
                if (other != w && other->isVisible() && !other->isWindow()
                    && other->geometry().intersects(w->geometry()) && w->objectName() < other->objectName())
                    faults << where + QStringLiteral(" overlaps ") + other->objectName();
            }
            if (auto *dial = qobject_cast<RotaryDial *>(w)) {
                // A caption wrapped over lines must still contain every word. Joining the lines
                // with spaces has to give back the caption exactly.
                if (dial->captionLines().join(QLatin1Char(' ')) != dial->caption())
                    faults << where + QStringLiteral(" caption: ") + dial->captionLines().join('|');
            } else if (qobject_cast<QAbstractButton *>(w) && !qobject_cast<ToggleSwitch *>(w)) {
                // Buttons, except the custom toggle switch, must be at least as wide as their size
                // hint or their text is cut.
                if (w->width() < w->sizeHint().width())
                    faults << where + QStringLiteral(" is clipped");
            } else if (auto *list = qobject_cast<QComboBox *>(w)) {
                // Whichever item is chosen shows whole.
                QStyleOptionComboBox option;
                // Builds the style option the list paints with, so the edit-field width matches
                // what is actually shown.
                option.initFrom(list);
                option.editable = list->isEditable();
                const int room = list->style()
                                     ->subControlRect(QStyle::CC_ComboBox, &option,
                                         QStyle::SC_ComboBoxEditField, list)
                                     .width();
                // Every item is measured, not just the current one, since any may be chosen later.
                for (int i = 0; i < list->count(); ++i) {
                    const int needed = list->fontMetrics().horizontalAdvance(list->itemText(i));
                    if (needed > room)
                        faults << where + QStringLiteral(" clips \"%1\": %2 > %3")
                                              .arg(list->itemText(i))
                                              .arg(needed)
                                              .arg(room);
                }
            }
        }
    }
    // Clears the application style sheet so later tests do not run under the last look applied.
    qApp->setStyleSheet(QString());
    // Reports every gathered fault at once, one per line.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestFxWindow::dials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // The angle is the dial's built-in starting position. Most start at -135, while the filter,
    // range and Dry HPF dials start at the angles listed.
    QTest::addColumn<int>("angle");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Dry") << "dialDry"
                         << "Dry" << -135 << true;
    QTest::newRow("-1 Oct") << "dialMinus1Oct"
                            << "-1 OCT" << -135 << true;
    QTest::newRow("Sub Mix") << "dialSubMix"
                             << "Sub Mix" << -135 << true;
    QTest::newRow("-2 Oct") << "dialMinus2Oct"
                            << "-2 OCT" << -135 << true;
    QTest::newRow("Low Pass") << "dialLowPass"
                              << "Low Pass" << -138 << true;
    QTest::newRow("High Pass") << "dialHighPass"
                               << "High Pass" << -128 << true;
    QTest::newRow("Range") << "dialRange"
                           << "Range" << -126 << true;
    QTest::newRow("Dry HPF") << "dialDryHPF"
                             << "Dry HPF" << -126 << true;
    QTest::newRow("Input Level") << "dialInputLevel"
                                 << "Input Level" << -135 << true;
    QTest::newRow("Wave Clip") << "dialClipWave"
                               << "Wave Clip" << -135 << true;
    // The only dial disabled when the window is built.
    QTest::newRow("1st Harmonic") << "dial1stHarmonic"
                                  << "1st Harmonic" << -135 << false;
    QTest::newRow("Threshold") << "dialNoiseGateThreshold"
                               << "Threshold" << -135 << true;
}

// Each row finds the dial by object name, so a renamed widget fails at the QVERIFY.
void TestFxWindow::dials()
{
    QFETCH(QString, name);
    EditorHarness editor;
    editor.start();
    TformFXsettings window(editor.app->context());
    auto *dial = window.findChild<RotaryDial *>(name);
    QVERIFY(dial);
    QTEST(dial->caption(), "caption");
    QTEST(dial->angle(), "angle");
    QTEST(dial->isEnabled(), "enabled");
}

void TestFxWindow::switches_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    // Wave and Split start disabled; enableEffectControls shows they come on with the rest.
    QTest::newRow("Wave") << "swtWave"
                          << "Wave" << false << false;
    QTest::newRow("Split") << "swtSplit"
                           << "Split" << false << false;
    QTest::newRow("Bypass") << "swtBypass"
                            << "Bypass" << false << true;
    QTest::newRow("Limit Range") << "swtLimitRange"
                                 << "Limit Range" << false << true;
    // The noise gate switch carries no text; its label is elsewhere in the frame.
    QTest::newRow("Noise Gate") << "swtNoiseGateStatus"
                                << "" << false << true;
    QTest::newRow("Dominant") << "chkDominantNoteCut"
                              << "Dominant Notes Cut" << false << true;
    QTest::newRow("High") << "chkHighNoteCut"
                          << "High Notes Cut" << false << true;
    // The default footswitch pair: Bypass on short press and Change Preset on long press, the same
    // as mode 0 in footswitchMode.
    QTest::newRow("short Bypass") << "chkBypassShortPress"
                                  << "Bypass" << true << true;
    QTest::newRow("short Preset") << "chkChangePresetShortPress"
                                  << "Change Preset" << false << true;
    QTest::newRow("long Bypass") << "chkBypassLongPress"
                                 << "Bypass" << false << true;
    QTest::newRow("long Preset") << "chkChangePresetLongPress"
                                 << "Change Preset" << true << true;
}

void TestFxWindow::switches()
{
    QFETCH(QString, name);
    EditorHarness editor;
    editor.start();
    TformFXsettings window(editor.app->context());
    auto *button = window.findChild<QAbstractButton *>(name);
    QVERIFY(button);
    QTEST(button->text(), "text");
    QTEST(button->isChecked(), "checked");
    QTEST(button->isEnabled(), "enabled");
}

void TestFxWindow::lists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("selected");
    // 25 items from -12 to +12, so index 12 is "0" and index 24 is "+12".
    QStringList pitches;
    for (const char *p : { "-12", "-11", "-10", "-9", "-8", "-7", "-6", "-5", "-4", "-3", "-2",
             "-1", "0", "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8", "+9", "+10", "+11", "+12" })
        pitches << QString::fromLatin1(p);
    const QStringList continuous { "Not Assigned", "Input Level", "1st Harmonic Pitch", "Wave Clip",
        "Dry HPF", "Noise Gate Threshold" };
    const QStringList switches { "Not Assigned", "Dominant Notes Cut", "High Notes Cut",
        "Limit Range UP", "Noise Gate Status" };
    QTest::newRow("pitch") << "cmbVariableWavePitch"
                           << "Harmonic Pitch" << pitches << -1;
    QTest::newRow("tuning") << "cmbGuitarTuning"
                            << ""
                            << QStringList { "No Tuning Selected", "Standard (EADGBE)",
                                   "Drop D (DADGBE)", "DADGAD", "open D (DADF#AD)",
                                   "Blues G (DGDGBD)", "Open A (EAC#EAE)", "Open C (CGCGCE)",
                                   "Bass Guitar" }
                            << 0;
    QTest::newRow("semitones") << "cmbSemitonesVariation"
                               << "Semitones"
                               << QStringList { "-5", "-4", "-3", "-2", "-1", "0", "+1", "+2",
                                      "+3" }
                               << 5;
    QTest::newRow("I") << "cmbAssignCtrlUNO"
                       << "Control I" << continuous << 0;
    QTest::newRow("II") << "cmbAssignCtrlDUE"
                        << "Control II" << continuous << 0;
    QTest::newRow("III") << "cmbAssignCtrlTRE"
                         << "Control III" << switches << 0;
    QTest::newRow("IV") << "cmbAssignCtrlQUATTRO"
                        << "Control IV" << switches << 0;
    QTest::newRow("remote") << "cmbAssignRemote"
                            << "Remote Footswitch"
                            << QStringList { "Not Assigned", "Bypass", "Preset" } << 0;
}

void TestFxWindow::lists()
{
    QFETCH(QString, name);
    QFETCH(QString, label);
    QFETCH(QStringList, items);
    EditorHarness editor;
    editor.start();
    TformFXsettings window(editor.app->context());
    auto *list = window.findChild<QComboBox *>(name);
    QVERIFY(list);
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    QCOMPARE(texts, items);
    QTEST(list->currentIndex(), "selected");
    // An empty label means the row has no caption to look for.
    if (!label.isEmpty()) {
        // The label sits in the same frame as its list.
        bool found = false;
        // Looks only among QLabels under the list's parent, so a caption elsewhere in the window
        // does not count.
        for (QLabel *candidate : list->parentWidget()->findChildren<QLabel *>())
            found = found || candidate->text() == label;
        QVERIFY2(found, qPrintable(label));
    }
    // The 25-item pitch list opens showing 12 items at a time.
    if (name == QLatin1String("cmbVariableWavePitch"))
        QCOMPARE(list->maxVisibleItems(), 12);
}

void TestFxWindow::hints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");
    QTest::newRow("1st Harmonic") << "dial1stHarmonic"
                                  << "Set the level of the first harmonic.";
    QTest::newRow("pitch") << "cmbVariableWavePitch"
                           << "Set the pitch of the first harmonic from -12 to +12 semitones";
    QTest::newRow("dominant")
        << "chkDominantNoteCut"
        << "Improves tracking on lowest chord (E-open chord in standard tuning) when RANGE is "
           "set high.\r\nMake sure to choose the right tuning for your instrument before "
           "applying this parameter.";
    QTest::newRow("high")
        << "chkHighNoteCut"
        << "Reduces undesired tracking and noise on specific notes (e.g., open G string and "
           "first frets in standard tuning)\r\nEnsure your instrument is set to the correct "
           "tuning before applying this parameter.";
    QTest::newRow("input level")
        << "dialInputLevel"
        << "Set the input signal level for the octave-down effect. This does not affect the "
           "dry signal.\r\nAdjust if you hear excessive distortion in the sub. By default, it "
           "is set to the max position.";
    QTest::newRow("tuning")
        << "cmbGuitarTuning"
        << "Select the tuning of your instrument and the pitch variation\r\nin the box below. "
           "Example:\r\n- if you play in standard tuning 1 half-step down select standard "
           "tuning and -1 Pitch.\r\n- if you play in standard tuning and use capo on 3rd fret "
           "select standard tuning and +3 Pitch.";
    QTest::newRow("semitones") << "cmbSemitonesVariation"
                               << "Select the pitch variation in semitones from -5 to +3";
    QTest::newRow("dry hpf") << "dialDryHPF"
                             << "Filters low frequencies from the dry signal";
    QTest::newRow("limit") << "swtLimitRange"
                           << "Limit the tracking range on higher notes.";
    QTest::newRow("gate") << "swtNoiseGateStatus"
                          << "Turn ON the noise gate";
    QTest::newRow("threshold")
        << "dialNoiseGateThreshold"
        << "Set the level where the noise gate starts. When set to minimum, the Noise Gate is "
           "OFF. Turn it up to activate the gate and set the desired threshold.";
    // An empty expected hint checks that Dry has no tooltip at all.
    QTest::newRow("no hint") << "dialDry"
                             << "";
}

void TestFxWindow::hints()
{
    QFETCH(QString, name);
    EditorHarness editor;
    editor.start();
    TformFXsettings window(editor.app->context());
    auto *control = window.findChild<QWidget *>(name);
    QVERIFY(control);
    QTEST(control->toolTip(), "hint");
}

// ---------------------------------------------------------------------------------------------

void TestFxWindow::loadingSilencesGuardedHandlers_data()
{
    // Image 0013: Wave 0x0002, Split 0x00C9, Limit Range UP 0xFF00, Noise Gate Status 0x00BC.
    QTest::addColumn<QString>("control");
    // The one message expected with the loading flag set; an empty array means nothing may be
    // sent.
    QTest::addColumn<QByteArray>("sent");
    // These controls are guarded: while loading, their handlers neither send nor store.
    QTest::newRow("dial") << "dialDry" << QByteArray();
    QTest::newRow("assignable dial") << "dialInputLevel" << QByteArray();
    QTest::newRow("bypass") << "swtBypass" << QByteArray();
    QTest::newRow("pitch") << "cmbVariableWavePitch" << QByteArray();
    QTest::newRow("note cut") << "chkHighNoteCut" << QByteArray();
    // These four switches send even while loading. Wave sends the word 0x400000 when on; the other
    // three send 1. Each message is 01, a two-byte address, then a four-byte word.
    QTest::newRow("wave") << "swtWave" << bytes("01000200400000");
    QTest::newRow("split") << "swtSplit" << bytes("0100C900000001");
    QTest::newRow("limit range") << "swtLimitRange" << bytes("01FF0000000001");
    QTest::newRow("noise gate") << "swtNoiseGateStatus" << bytes("0100BC00000001");
}

void TestFxWindow::loadingSilencesGuardedHandlers()
{
    QFETCH(QString, control);
    QFETCH(QByteArray, sent);
    LinkedWindow fx;
    // Set after the fixture has linked and cleared the log, so only the change below is tested
    // under the flag.
    fx.state().LoadingFromDevice = true;
    QWidget *widget = fx.window->findChild<QWidget *>(control);
    QVERIFY(widget);
    // Dry's record serves as a witness that a guarded dial stored nothing.
    const quint32 before = fx.parameters().value(PT::Dry);
    // Each kind of control is moved by the setter that fires its change handler: an angle, a list
    // index, or a check.
    if (auto *dial = qobject_cast<RotaryDial *>(widget))
        dial->setAngle(0);
    else if (auto *list = qobject_cast<QComboBox *>(widget))
        list->setCurrentIndex(24);
    else
        qobject_cast<QAbstractButton *>(widget)->setChecked(true);
    // Lets any dial message that was wrongly queued reach the pedal before the check.
    fx.flushThrottle();
    QCOMPARE(fx.commands(), sent.isEmpty() ? QList<QByteArray> {} : QList<QByteArray> { sent });
    QCOMPARE(fx.parameters().value(PT::Dry), before);
    // A guarded note cut must not raise the no-tuning message either.
    QVERIFY(fx.editor.dialogs.messages().isEmpty());
}

void TestFxWindow::dialSnapsAndStoresItsWord()
{
    LinkedWindow fx;
    // -100 lies in the dead zone nearer the minimum.
    fx.window->dialDry->setAngle(-100);
    // The dial snaps to its minimum angle before storing, so the word sent is 0.
    QCOMPARE(fx.window->dialDry->angle(), -135);
    fx.flushThrottle();
    // 01, Dry's address 0x0027 in image 0013, word 0.
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("01002700000000") });
    QCOMPARE(fx.parameters().value(PT::Dry), 0u);

    fx.clearCommands();
    // -60 snaps to -45, the angle that stores 0x7FE000. The same word sets a dial to -45 in
    // parameterValuesSetTheControls.
    fx.window->dialNoiseGateThreshold->setAngle(-60);
    QCOMPARE(fx.window->dialNoiseGateThreshold->angle(), -45);
    fx.flushThrottle();
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("010003007FE000") });
    QCOMPARE(fx.parameters().value(PT::NoiseGateThreshold), 0x7FE000u);
    // Dial sends log this way; switch sends use a different wording, as noteCutNeedsATuning shows.
    QVERIFY(fx.editor.log().contains(
        QStringLiteral("Send Noise Gate Threshold string (standard par): 010003007FE000")));
}

void TestFxWindow::onlyTheLastDialOfABurstIsSent()
{
    LinkedWindow fx;
    // Dry and Sub Mix move back to back, so both land in the throttle before its tick.
    fx.window->dialDry->setAngle(0);
    fx.window->dialSubMix->setAngle(180);
    // A switch goes out at once, ahead of the waiting dial.
    fx.window->swtLimitRange->setChecked(true);
    // The switch goes out at once, before the flush, while the dial message still waits.
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("01FF0000000001") });
    fx.flushThrottle();
    // After the tick, only Sub Mix's word 0x14E000 went out; Dry's was replaced while waiting.
    QCOMPARE(
        fx.commands(), (QList<QByteArray> { bytes("01FF0000000001"), bytes("0100070014E000") }));
    // Both dials stored their words although only one reached the pedal.
    QCOMPARE(fx.parameters().value(PT::Dry), 0x6A8000u);
    QCOMPARE(fx.parameters().value(PT::SubMix), 0x14E000u);
}

void TestFxWindow::harmonicPitchPlus12()
{
    LinkedWindow fx;
    // Index 24 is "+12", which maps to word 0x800000 at address 0x0052. The list sends at once
    // with no throttle.
    fx.window->cmbVariableWavePitch->setCurrentIndex(24);
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("01005200800000") });
    QCOMPARE(fx.parameters().value(PT::FirstHarmonicPitch), 0x800000u);
    QCOMPARE(fx.editor.log().last(), QStringLiteral("Send Harmonic Pitch string: 01005200800000"));

    fx.window->cmbVariableWavePitch->setCurrentIndex(0);
    // Index 0 ("-12") gives 0x200000.
    QCOMPARE(fx.commands().last(), bytes("01005200200000"));
    QCOMPARE(fx.parameters().value(PT::FirstHarmonicPitch), 0x200000u);
}

void TestFxWindow::noteCutNeedsATuning()
{
    LinkedWindow fx;
    // A nonzero value beforehand shows the refusal writes 0 over it.
    fx.parameters().setValue(PT::HighNotesCut, 7);
    // The fixture's tuning is 0, so checking a note cut is refused.
    fx.window->chkHighNoteCut->setChecked(true);
    QCOMPARE(fx.editor.dialogs.messages(),
        QStringList { QStringLiteral("Set a tuning before using this parameter") });
    QVERIFY(!fx.window->chkHighNoteCut->isChecked());
    // The refusal still sends: word 0 to High Notes Cut's address 0x000E.
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("01000E00000000") });
    QCOMPARE(fx.parameters().value(PT::HighNotesCut), 0u);
    QCOMPARE(fx.editor.log().last(), QStringLiteral("write to DSP msg: 01000E00000000"));
}

void TestFxWindow::noteCutWithTuning()
{
    LinkedWindow fx;
    // Index 2 (Drop D) sets CurrentTuning to 2, so the note cut is allowed.
    fx.window->cmbGuitarTuning->setCurrentIndex(2);
    fx.window->chkDominantNoteCut->setChecked(true);
    fx.window->chkDominantNoteCut->setChecked(false);
    QVERIFY(fx.editor.dialogs.messages().isEmpty());
    // Each change sends at once: 1 when checked, 0 when cleared, to address 0x001D.
    QCOMPARE(
        fx.commands(), (QList<QByteArray> { bytes("01001D00000001"), bytes("01001D00000000") }));
    QCOMPARE(fx.parameters().value(PT::DominantNotesCut), 0u);
}

void TestFxWindow::tuningAndSemitoneLists_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("semitones");
    QTest::addColumn<quint8>("byte");
    // Item index is semitones plus 5. The byte column is the same value as an 8-bit two's
    // complement, so -5 is 0xFB and -1 is 0xFF.
    QTest::newRow("-5") << 0 << -5 << quint8(0xFB);
    QTest::newRow("-1") << 4 << -1 << quint8(0xFF);
    QTest::newRow("+3") << 8 << 3 << quint8(0x03);
}

void TestFxWindow::tuningAndSemitoneLists()
{
    QFETCH(int, item);
    LinkedWindow fx;
    fx.window->cmbSemitonesVariation->setCurrentIndex(item);
    // Read as a signed number.
    QTEST(int(fx.state().SemitoneVariation), "semitones");
    // The same storage read as an unsigned byte.
    QTEST(quint8(fx.state().SemitoneVariation), "byte");
    // Index 8, "Bass Guitar", stores tuning 8.
    fx.window->cmbGuitarTuning->setCurrentIndex(8);
    QCOMPARE(fx.state().CurrentTuning, quint8(8));
    // Neither list sends anything: the tuning goes out with Set Tuning.
    QVERIFY(fx.commands().isEmpty());
}

void TestFxWindow::bypassSwitch()
{
    LinkedWindow fx;
    fx.window->swtBypass->setChecked(true);
    // Bypass messages are 0D followed by 01 for on or 00 for off. The pedal model switches its own
    // bypass state when it receives one.
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("0D01") });
    QVERIFY(fx.bridge.pedal().bypass());
    fx.window->swtBypass->setChecked(false);
    QCOMPARE(fx.commands().last(), bytes("0D00"));
    QVERIFY(!fx.bridge.pedal().bypass());
    // The main window calls it directly, whatever the switch shows.
    fx.window->SendBypass(true);
    QCOMPARE(fx.commands().last(), bytes("0D01"));
    QVERIFY(!fx.window->swtBypass->isChecked());
}

void TestFxWindow::rightClickOnDominantNoteCut()
{
    LinkedWindow fx;
    // Right clicks are logged even while loading.
    fx.state().LoadingFromDevice = true;
    QTest::mouseClick(fx.window->chkDominantNoteCut, Qt::RightButton);
    QCOMPARE(fx.editor.log().last(), QStringLiteral("Right mouse button clicked!"));
    // A right click on High Notes Cut logs nothing, so the count stays at 1.
    QTest::mouseClick(fx.window->chkHighNoteCut, Qt::RightButton);
    QCOMPARE(fx.editor.log().count(QStringLiteral("Right mouse button clicked!")), 1);
}

void TestFxWindow::showReadsTheAddresses()
{
    LinkedWindow fx(QStringLiteral("Brumo MK3 0008"));
    QStringList log = fx.editor.log();
    // The resource name is the effect name with spaces turned into underscores.
    const qsizetype at = log.lastIndexOf(QStringLiteral("resource name: Brumo_MK3_0008"));
    QVERIFY(at >= 0);
    QVERIFY(log.at(at + 1).startsWith(QStringLiteral("filecontent (first 128 bytes): ")));
    // 31 characters of prefix plus 256 hex digits, which is 128 bytes printed as two digits each.
    QCOMPARE(log.at(at + 1).size(), 31 + 256);
    // Addresses now come from image 0008, not from 0013's Dry 0x0027.
    QCOMPARE(fx.parameters().address(PT::Dry), quint16(0x000B));
    QCOMPARE(fx.parameters().address(PT::WaveClip), quint16(0x00E7));

    // Every opening reads the addresses of the effect selected then.
    fx.window->hide();
    fx.state().SelectedEffectName = QStringLiteral("Brumo MK3 0013");
    fx.window->show();
    QCOMPARE(fx.editor.log().last().left(31), QStringLiteral("filecontent (first 128 bytes): "));
    // 0013's address replaces 0008's 0x00E7.
    QCOMPARE(fx.parameters().address(PT::WaveClip), quint16(0x00C6));

    // An effect without an image keeps the addresses and stops after the name.
    fx.window->hide();
    fx.state().SelectedEffectName = QStringLiteral("No Such Effect");
    fx.window->show();
    // Still 0013's value: the failed lookup left the records alone.
    QCOMPARE(fx.parameters().address(PT::WaveClip), quint16(0x00C6));
    log = fx.editor.log();
    QVERIFY(!log.last().startsWith(QStringLiteral("filecontent")));
    QVERIFY(log.contains(QStringLiteral("resource name: No_Such_Effect")));
}

void TestFxWindow::enableEffectControls()
{
    EditorHarness editor;
    editor.start();
    TformFXsettings window(editor.app->context());
    // false disables every child widget without exception.
    window.EnableEffectControls(false);
    for (QWidget *control : window.findChildren<QWidget *>())
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    // true enables every child, including the controls that start disabled.
    window.EnableEffectControls(true);
    // The layout's disabled dial and switches come on with the rest.
    for (QWidget *control : window.findChildren<QWidget *>())
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    // Neither call writes to the log.
    QVERIFY(editor.log().isEmpty());
}

void TestFxWindow::enableAllParametersToggle()
{
    EditorHarness editor;
    editor.start();
    TformFXsettings window(editor.app->context());
    window.EnableEffectControls(false);
    // Returns the new state. The first click after disabling returns true and enables the eight
    // listed dials.
    QVERIFY(window.OnClickEnableAllParameters());
    for (RotaryDial *dial :
        { window.dialDry, window.dialSubMix, window.dialMinus1Oct, window.dialMinus2Oct,
            window.dialLowPass, window.dialHighPass, window.dial1stHarmonic, window.dialRange })
        QVERIFY2(dial->isEnabled(), qPrintable(dial->objectName()));
    // Input Level is not among the dials this toggle turns on.
    QVERIFY(!window.dialInputLevel->isEnabled());

    // The second click returns false, and EnableAllParameters() reads back false.
    QVERIFY(!window.OnClickEnableAllParameters());
    QVERIFY(!window.EnableAllParameters());
    for (RotaryDial *dial : { window.dialDry, window.dialSubMix, window.dialMinus1Oct,
             window.dialMinus2Oct, window.dialRange })
        QVERIFY2(!dial->isEnabled(), qPrintable(dial->objectName()));
    // Turning the toggle off leaves these three dials enabled.
    for (RotaryDial *dial : { window.dialLowPass, window.dialHighPass, window.dial1stHarmonic })
        QVERIFY2(dial->isEnabled(), qPrintable(dial->objectName()));
}

// ---------------------------------------------------------------------------------------------

void TestFxWindow::footswitchMode_data()
{
    QTest::addColumn<quint8>("mode");
    QTest::addColumn<bool>("shortPreset");
    QTest::addColumn<bool>("longBypass");
    // Bit 0 selects Bypass on long press and bit 1 selects Change Preset on short press; for
    // example, 3 sets both.
    QTest::newRow("0") << quint8(0) << false << false;
    QTest::newRow("1") << quint8(1) << false << true;
    QTest::newRow("2") << quint8(2) << true << false;
    QTest::newRow("3") << quint8(3) << true << true;
    // Out of range: the buttons keep the state set before (mode 3).
    QTest::newRow("4 leaves them") << quint8(4) << true << true;
}

void TestFxWindow::footswitchMode()
{
    QFETCH(quint8, mode);
    QFETCH(bool, shortPreset);
    QFETCH(bool, longBypass);
    LinkedWindow fx;
    // Loads mode 3 first, so the out-of-range row starts from a known button state.
    if (mode > 3) {
        fx.receive({ { 4, 3 } });
        fx.window->getFootswitchMode(fx.status());
    }
    // Byte 4 of the status block is the footswitch mode.
    fx.receive({ { 4, mode } });
    fx.window->getFootswitchMode(fx.status());
    // Stored and logged as received, even when out of range (row 4 expects 4).
    QCOMPARE(fx.state().FootswitchMode, quint16(mode));
    QCOMPARE(fx.editor.log().last(), QStringLiteral("Footswitch Mode: %1").arg(mode));
    QCOMPARE(fx.window->chkChangePresetShortPress->isChecked(), shortPreset);
    // Each pair is compared both ways, so exactly one button of the pair must be checked.
    QCOMPARE(fx.window->chkBypassShortPress->isChecked(), !shortPreset);
    QCOMPARE(fx.window->chkBypassLongPress->isChecked(), longBypass);
    QCOMPARE(fx.window->chkChangePresetLongPress->isChecked(), !longBypass);
    // What the buttons show is what the footswitch message sends back.
    QCOMPARE(fx.window->BuildFootswitchMessage(),
        QStringLiteral("08%1%2").arg(shortPreset ? "01" : "00", longBypass ? "01" : "00"));
    // Decoding only updates the window; it sends nothing.
    QVERIFY(fx.commands().isEmpty());
}

void TestFxWindow::tuningBytes()
{
    LinkedWindow fx;
    // Byte 5 is the tuning number and byte 6 the signed semitone variation, so 0xFF is -1.
    fx.receive({ { 5, 0x01 }, { 6, 0xFF } });
    fx.window->getTuning(fx.status());
    QCOMPARE(fx.window->cmbGuitarTuning->currentText(), QStringLiteral("Standard (EADGBE)"));
    QCOMPARE(fx.window->cmbSemitonesVariation->currentText(), QStringLiteral("-1"));
    QCOMPARE(fx.state().CurrentTuning, quint8(1));
    QCOMPARE(fx.state().SemitoneVariation, qint8(-1));
    const QStringList log = fx.editor.log();
    QCOMPARE(
        log.mid(log.size() - 2), (QStringList { "Current Tuning: 1", "Semitones variation: FF" }));

    // Numbers without an item leave the lists but are kept.
    fx.receive({ { 5, 9 }, { 6, 0x04 } });
    fx.window->getTuning(fx.status());
    // The lists keep their previous items, while the state keeps the raw numbers.
    QCOMPARE(fx.window->cmbGuitarTuning->currentIndex(), 1);
    QCOMPARE(fx.window->cmbSemitonesVariation->currentText(), QStringLiteral("-1"));
    QCOMPARE(fx.state().CurrentTuning, quint8(9));
    QCOMPARE(fx.state().SemitoneVariation, qint8(4));
    QVERIFY(fx.commands().isEmpty());
}

void TestFxWindow::assignmentsExample()
{
    LinkedWindow fx;
    // A nonzero tuning lets High Notes Cut on Control III pass the tuning rule.
    fx.state().CurrentTuning = 1;
    // Flags 1,0,1,0,1; Control II and IV carry words that must be ignored.
    fx.receive({ { 7, 1 }, { 8, 0 }, { 9, 1 }, { 10, 0 }, { 11, 1 }, { 12, 0x00 }, { 13, 0xC6 },
        { 14, 0x00 }, { 15, 0x0B }, { 16, 0x00 }, { 17, 0x0E }, { 18, 0x00 }, { 19, 0x1D },
        { 20, 0xFF }, { 21, 0xFD } });
    // Preset to an item, to show that a cleared flag sets the list back to "Not Assigned" whatever
    // its word says.
    fx.window->cmbAssignCtrlDUE->setCurrentIndex(2);
    // Preset mark, to show that decoding clears marks left from earlier.
    fx.parameters().assignable(PT::InputLevel)->is_assigned = true;
    fx.window->getAssignments(fx.status());
    // 0x00C6 is Wave Clip's address in image 0013.
    QCOMPARE(fx.window->cmbAssignCtrlUNO->currentText(), QStringLiteral("Wave Clip"));
    QCOMPARE(fx.window->cmbAssignCtrlDUE->currentText(), QStringLiteral("Not Assigned"));
    // 0x000E is High Notes Cut's address, the same one its switch sends to.
    QCOMPARE(fx.window->cmbAssignCtrlTRE->currentText(), QStringLiteral("High Notes Cut"));
    QCOMPARE(fx.window->cmbAssignCtrlQUATTRO->currentText(), QStringLiteral("Not Assigned"));
    // 0xFFFD is the remote's Preset code.
    QCOMPARE(fx.window->cmbAssignRemote->currentText(), QStringLiteral("Preset"));
    QStringList marked;
    for (const assignable_parameter &record : fx.parameters().assignables())
        if (record.is_assigned)
            marked << record.parameter_name;
    // Only the records picked by flagged controls are marked, in record order.
    QCOMPARE(marked, (QStringList { "Wave Clip", "High Notes Cut" }));
    QCOMPARE(fx.window->assignments().ControlAssigned(),
        (std::array<bool, 5> { true, false, true, false, true }));
    // Sent back unchanged.
    QCOMPARE(fx.window->BuildAssignMessage(), QStringLiteral("04010001000100C6FFFF000EFFFFFFFD"));
}

void TestFxWindow::sharedAddressShowsTheLastRecord()
{
    // Image 0008 gives "Dry HPF" and "Noise Gate Threshold" both 0x0000.
    LinkedWindow fx(QStringLiteral("Brumo MK3 0008"));
    fx.receive({ { 7, 1 }, { 12, 0x00 }, { 13, 0x00 } });
    fx.window->getAssignments(fx.status());
    // When two records share an address, the later record wins, and Noise Gate Threshold follows
    // Dry HPF in the list.
    QCOMPARE(fx.window->cmbAssignCtrlUNO->currentText(), QStringLiteral("Noise Gate Threshold"));
    QVERIFY(fx.parameters().assignable(PT::DryHPF)->is_assigned);
    // Both records sharing the address are marked.
    QVERIFY(fx.parameters().assignable(PT::NoiseGateThreshold)->is_assigned);

    // A word that matches no record keeps the item shown.
    fx.receive({ { 7, 1 }, { 12, 0x12 }, { 13, 0x34 } });
    fx.window->getAssignments(fx.status());
    // The list keeps the item it showed, but the mark from the previous decode is cleared.
    QCOMPARE(fx.window->cmbAssignCtrlUNO->currentText(), QStringLiteral("Noise Gate Threshold"));
    QVERIFY(!fx.parameters().assignable(PT::NoiseGateThreshold)->is_assigned);
}

void TestFxWindow::assignmentDecodeWhileLoadingShowsNoMessage()
{
    LinkedWindow fx;
    // The fixture leaves the tuning at 0, so the note-cut rule would refuse.
    QCOMPARE(fx.state().CurrentTuning, quint8(0));
    // Control IV's flag (byte 10) with word 0x000E (bytes 18–19), which decodes as High Notes Cut.
    fx.receive({ { 10, 1 }, { 18, 0x00 }, { 19, 0x0E } });
    fx.state().LoadingFromDevice = true;
    // While loading, the item is set without the no-tuning check.
    fx.window->getAssignments(fx.status());
    QCOMPARE(fx.window->cmbAssignCtrlQUATTRO->currentText(), QStringLiteral("High Notes Cut"));
    QVERIFY(fx.editor.dialogs.messages().isEmpty());

    // Without the flag the same decoding meets the no-tuning rule.
    fx.window->cmbAssignCtrlQUATTRO->setCurrentIndex(0);
    fx.state().LoadingFromDevice = false;
    fx.window->getAssignments(fx.status());
    // Not loading: the rule refuses, the list stays at 0, the message appears and Control IV's
    // flag is false.
    QCOMPARE(fx.window->cmbAssignCtrlQUATTRO->currentIndex(), 0);
    QCOMPARE(fx.editor.dialogs.messages(), QStringList { T::kAssignNeedsTuning });
    QVERIFY(!fx.window->assignments().ControlAssigned()[3]);
}

void TestFxWindow::bypassStatus_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<quint8>("byte");
    QTest::addColumn<bool>("after");
    // Byte 22 sets the switch: 0 turns it off, 1 turns it on, and any other value leaves it as it
    // was.
    QTest::newRow("0 turns off") << true << quint8(0) << false;
    QTest::newRow("1 turns on") << false << quint8(1) << true;
    QTest::newRow("2 leaves on") << true << quint8(2) << true;
    QTest::newRow("2 leaves off") << false << quint8(2) << false;
}

void TestFxWindow::bypassStatus()
{
    QFETCH(bool, before);
    QFETCH(quint8, byte);
    LinkedWindow fx;
    // With the loading flag set, neither presetting the switch nor decoding sends a bypass
    // message.
    fx.state().LoadingFromDevice = true;
    fx.window->swtBypass->setChecked(before);
    fx.receive({ { 22, byte } });
    fx.window->getBypassStatus(fx.status());
    QTEST(fx.window->swtBypass->isChecked(), "after");
    QVERIFY(fx.commands().isEmpty());
}

// Parameter words at 26 + 4k, big-endian.
static QList<QPair<int, quint8>> parameterBytes(const QList<QPair<int, quint32>> &words)
{
    // Each word fills four bytes from 26 + 4k, most significant first. For example, k = 0 with
    // 0x7FE000 gives bytes 26–29 = 00 7F E0 00.
    QList<QPair<int, quint8>> result;
    for (const auto &[k, word] : words) {
        for (int b = 0; b < 4; ++b)
            result.append({ 26 + 4 * k + b, quint8(word >> (24 - 8 * b)) });
    }
    return result;
}

void TestFxWindow::parameterValuesSetTheControls()
{
    LinkedWindow fx;
    // Loading guards the dials, lists and note cuts, but not Wave, Split, Limit Range or the noise
    // gate switch.
    fx.state().LoadingFromDevice = true;
    // Wave and Split are checked first so the decode has something to clear. Their own messages
    // are dropped by clearCommands.
    fx.window->swtWave->setChecked(true);
    fx.window->swtSplit->setChecked(true);
    fx.clearCommands();
    fx.receive(parameterBytes({ { PT::Dry, 0x7FE000 }, { PT::Wave, 0x600000 },
        { PT::LowPass, 0x18 }, { PT::HighPass, 16 }, { PT::Split, 5 }, { PT::Range, 22 },
        { PT::FirstHarmonicPitch, 0x455558 }, { PT::DominantNotesCut, 1 }, { PT::HighNotesCut, 2 },
        { PT::LimitRangeUP, 1 }, { PT::NoiseGateThreshold, 0 } }));
    fx.window->getParameterValues(fx.status());
    TformFXsettings &w = *fx.window;
    // Dry's word 0x7FE000 and the Low Pass, High Pass and Range step indices 24, 16 and 22 all put
    // their dials at -45.
    QCOMPARE(w.dialDry->angle(), -45);
    QCOMPARE(w.dialLowPass->angle(), -45);
    QCOMPARE(w.dialHighPass->angle(), -45);
    QCOMPARE(w.dialRange->angle(), -45);
    // A word of 0, since Sub Mix was left out of the block.
    QCOMPARE(w.dialSubMix->angle(), -135);
    QVERIFY(!w.swtWave->isChecked());
    QVERIFY(w.swtSplit->isChecked()); // 5 is neither on nor off
    // 0x455558 selects the "+1" pitch item.
    QCOMPARE(w.cmbVariableWavePitch->currentText(), QStringLiteral("+1"));
    QVERIFY(w.chkDominantNoteCut->isChecked());
    // High Notes Cut value 2 leaves its box unchecked; only 1 checked Dominant.
    QVERIFY(!w.chkHighNoteCut->isChecked());
    QVERIFY(w.swtLimitRange->isChecked());
    // The step indices stay in the records while loading; only the unguarded switches spoke.
    QCOMPARE(fx.parameters().value(PT::LowPass), 0x18u);
    QCOMPARE(fx.parameters().value(PT::Dry), 0x7FE000u);
    fx.flushThrottle();
    // Unchecking Wave sent the loaded word 0x600000, and checking Limit Range sent 1. Split stayed
    // checked, so it sent nothing.
    QCOMPARE(
        fx.commands(), (QList<QByteArray> { bytes("01000200600000"), bytes("01FF0000000001") }));
    QVERIFY(fx.editor.dialogs.messages().isEmpty());
}

void TestFxWindow::parameterValuesLogLines()
{
    LinkedWindow fx;
    fx.state().LoadingFromDevice = true;
    QList<QPair<int, quint32>> words;
    // A distinct word per index, so each log line and record can be matched to its slot.
    for (int k = 0; k < PT::kCount; ++k)
        words.append({ k, 0x01020300u + quint32(k) });
    fx.receive(parameterBytes(words));
    fx.window->getParameterValues(fx.status());
    // One line per parameter, in table order, with the word as eight uppercase hex digits. The Sub
    // Mix line has a space where the others have a tab.
    const QStringList expected { "Dry: \t01020300", "Sub Mix: 01020301", "Sub -1: \t01020302",
        "Sub -2: \t01020303", "Wave: \t01020304", "LPF: \t01020305", "HPF: \t01020306",
        "1st Harmonic: \t01020307", "Split: \t01020308", "Range: \t01020309",
        "Input Lvl: \t0102030A", "Harmonic pitch: \t0102030B", "Clip: \t0102030C",
        "Dominant notes cut: \t0102030D", "High notes cut: \t0102030E", "Dry HPF: \t0102030F",
        "Limit Range UP: \t01020310", "Noise Gate Status: \t01020311",
        "Noise Gate Threshold: \t01020312" };
    const QStringList log = fx.editor.log();
    QCOMPARE(log.mid(log.size() - 19), expected);
    // While loading, every record takes the raw word from the block.
    for (int k = 0; k < PT::kCount; ++k)
        QCOMPARE(fx.parameters().value(k), 0x01020300u + quint32(k));
}

void TestFxWindow::decodeWhileNotLoadingEchoes()
{
    LinkedWindow fx;
    // The tuning must be nonzero, or the decoded High Notes Cut would be refused.
    fx.state().CurrentTuning = 1;
    fx.window->cmbGuitarTuning->setCurrentIndex(1);
    // Bypass byte 1 with the loading flag off, so the switch change goes to the pedal.
    fx.receive({ { 22, 1 } });
    fx.window->getBypassStatus(fx.status());
    // Without the loading flag, each control the block moves sends, just as a user change would.
    fx.receive(parameterBytes({ { PT::Dry, 0x7FE000 }, { PT::Wave, 0x400000 }, { PT::LowPass, 12 },
        { PT::FirstHarmonicPitch, 0x800000 }, { PT::HighNotesCut, 1 },
        { PT::NoiseGateThreshold, 0x7FE000 } }));
    fx.window->getParameterValues(fx.status());
    // Switches, the bypass, the pitch and the box went out at once, in the order set.
    // Of the dials, the low pass echoes the dial word of its step 12 (level 512), not the
    // bare index nor the word of its angle.
    QCOMPARE(fx.commands(),
        (QList<QByteArray> { bytes("0D01"), bytes("01000200400000"), bytes("01005200800000"),
            bytes("01000E00000001") }));
    fx.flushThrottle();
    // Of the three dials that moved only the last one reached the pedal.
    QCOMPARE(fx.commands().size(), 5);
    // Noise Gate Threshold was the last dial set, so only its word 0x7FE000 went out.
    QCOMPARE(fx.commands().last(), bytes("010003007FE000"));
    // The records keep the pedal's own values: a step index stays a step index.
    QCOMPARE(fx.parameters().value(PT::LowPass), 12u);
    QCOMPARE(fx.parameters().value(PT::Dry), 0x7FE000u);
    // Decoding may switch the writer to immediate sending, but it must switch it back off
    // afterwards.
    QVERIFY(!fx.context().writer.SendImmediately);
}

void TestFxWindow::presetValueMatchingTheDialSendsNothing()
{
    LinkedWindow fx;
    // Bring every control in line with the records (the pedal's values after linking).
    fx.state().LoadingFromDevice = true;
    fx.window->SetControlsFromValues(false);
    fx.state().LoadingFromDevice = false;
    // Moved by hand from -150, which stores level 57.
    fx.window->dialDry->setAngle(-150);
    fx.flushThrottle();
    fx.clearCommands();
    // Level 57 was sent from -150 but reads back as -149: the dial moves and at once sends
    // the stored word itself, not the word of its new angle (level 53), and keeps it.
    fx.parameters().setValue(PT::Dry, 57u << 13);
    // true makes each control that moves send its stored word at once.
    fx.window->SetControlsFromValues(true);
    QCOMPARE(fx.window->dialDry->angle(), -149);
    // 01, Dry's address 0x0027, then the stored word 0x072000 unchanged.
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("01002700072000") });
    QCOMPARE(fx.parameters().value(PT::Dry), 57u << 13);
    // A preset word that also reads back as level 57 finds the dial already there: nothing is
    // sent and the value stays as the preset stored it.
    fx.clearCommands();
    // 0x00072345 >> 13 = 57, the same level, so the dial is already at -149.
    fx.parameters().setValue(PT::Dry, 0x00072345);
    fx.window->SetControlsFromValues(true);
    QVERIFY(fx.commands().isEmpty());
    // The odd low bits survive because nothing was written back.
    QCOMPARE(fx.parameters().value(PT::Dry), 0x00072345u);
    // Neither immediate mode nor the throttle timer is left running.
    QVERIFY(!fx.context().writer.SendImmediately);
    QVERIFY(!fx.context().writer.Timer1.isActive());
}

void TestFxWindow::presetSendsWhatDiffersInControlOrder()
{
    LinkedWindow fx;
    Sound held;
    // Two nonzero words, copied into the records as the values currently held.
    held.setWord(PT::Wave, 0x600000);
    held.setWord(PT::WaveClip, 0x100000);
    held.toRecords(fx.parameters());
    // The preset starts as a copy of held. Wave and Wave Clip differ from held; the other four
    // differ from the zero words.
    Sound preset = held;
    preset.setWord(PT::HighNotesCut, 1);
    preset.setWord(PT::FirstHarmonicPitch, 0x800000);
    preset.setWord(PT::LowPass, 12);
    preset.setWord(PT::WaveClip, 0x200000);
    preset.setWord(PT::Wave, 0x400000);
    preset.setWord(PT::Dry, 0x400000);
    // Each differing word is sent at once, with no throttle.
    fx.window->LoadPresetValues(preset);
    // Each word that differs, at once, in the order the controls are set (the pitch list after
    // Wave Clip); the Low Pass step as its dial word (level 512).
    QCOMPARE(fx.commands(),
        (QList<QByteArray> { bytes("01002700400000"), bytes("01000200400000"),
            bytes("0100AF00400000"), bytes("0100C600200000"), bytes("01005200800000"),
            bytes("01000E00000001") }));
    // Immediate sending left nothing waiting in the throttle.
    QVERIFY(!fx.context().writer.hasPendingDial());
    // The records hold the preset exactly, including Low Pass as step 12 rather than 0x400000.
    QCOMPARE(Sound::fromRecords(fx.parameters()), preset);
    // Word 0x400000 puts Dry at 89.
    QCOMPARE(fx.window->dialDry->angle(), 89);
    QVERIFY(fx.window->swtWave->isChecked());
    QCOMPARE(fx.window->cmbVariableWavePitch->currentText(), QStringLiteral("+12"));
    QVERIFY(fx.editor.dialogs.messages().isEmpty());
}

// ---------------------------------------------------------------------------------------------

void TestFxWindow::assignMessage()
{
    LinkedWindow fx;
    QCOMPARE(fx.window->BuildAssignMessage(), QStringLiteral("040000000000FFFFFFFFFFFFFFFFFFFF"));
    QStringList log = fx.editor.log();
    // The log text keeps its own spelling.
    QCOMPARE(log.mid(log.size() - 2),
        (QStringList { "lenght of assign message in bytes: 16",
            "assign message: 040000000000FFFFFFFFFFFFFFFFFFFF" }));

    fx.window->cmbAssignCtrlUNO->setCurrentText(QStringLiteral("Wave Clip"));
    fx.window->cmbAssignRemote->setCurrentText(QStringLiteral("Bypass"));
    // Control I's flag and Wave Clip's address 0x00C6. The remote's flag and FFFE, the remote's
    // code for Bypass.
    QCOMPARE(fx.window->BuildAssignMessage(), QStringLiteral("04010000000100C6FFFFFFFFFFFFFFFE"));

    // Control III and IV send the switch parameters' addresses; Limit Range UP is 0xFF00.
    fx.window->cmbAssignCtrlTRE->setCurrentText(QStringLiteral("Limit Range UP"));
    fx.window->cmbAssignCtrlQUATTRO->setCurrentText(QStringLiteral("Noise Gate Status"));
    fx.window->cmbAssignCtrlDUE->setCurrentText(QStringLiteral("1st Harmonic Pitch"));
    fx.window->cmbAssignRemote->setCurrentText(QStringLiteral("Preset"));
    // Control II takes 0x0052 (1st Harmonic Pitch), III takes 0xFF00, and IV takes 0x00BC. Preset
    // is FFFD.
    QCOMPARE(fx.window->BuildAssignMessage(), QStringLiteral("04010101010100C60052FF0000BCFFFD"));
    // Building a message never sends it.
    QVERIFY(fx.commands().isEmpty());
}

void TestFxWindow::assignListsNeedATuningForNoteCuts()
{
    LinkedWindow fx;
    // Tuning 0: each note-cut choice is refused, its list reset to 0, and one message shown per
    // attempt.
    fx.window->cmbAssignCtrlTRE->setCurrentText(QStringLiteral("Dominant Notes Cut"));
    fx.window->cmbAssignCtrlQUATTRO->setCurrentText(QStringLiteral("High Notes Cut"));
    QCOMPARE(fx.window->cmbAssignCtrlTRE->currentIndex(), 0);
    QCOMPARE(fx.window->cmbAssignCtrlQUATTRO->currentIndex(), 0);
    QCOMPARE(fx.editor.dialogs.messages(),
        (QStringList { T::kAssignNeedsTuning, T::kAssignNeedsTuning }));
    QCOMPARE(fx.window->assignments().ControlAssigned(), (std::array<bool, 5> {}));

    // The rule reads the stored tuning, not the tuning list.
    fx.editor.dialogs.clear();
    // Index 3 (DADGAD) stores tuning 3, which lets the note cut through.
    fx.window->cmbGuitarTuning->setCurrentIndex(3);
    fx.window->cmbAssignCtrlTRE->setCurrentText(QStringLiteral("High Notes Cut"));
    fx.window->cmbAssignCtrlQUATTRO->setCurrentText(QStringLiteral("Limit Range UP"));
    QVERIFY(fx.editor.dialogs.messages().isEmpty());
    QCOMPARE(fx.window->assignments().ControlAssigned(),
        (std::array<bool, 5> { false, false, true, true, false }));
    // The stored tuning is zeroed while the list still shows DADGAD.
    fx.state().CurrentTuning = 0;
    fx.window->cmbAssignCtrlTRE->setCurrentText(QStringLiteral("Dominant Notes Cut"));
    QCOMPARE(fx.window->cmbAssignCtrlTRE->currentIndex(), 0);
    // Control I and II have no such rule.
    fx.window->cmbAssignCtrlUNO->setCurrentIndex(5);
    QVERIFY(fx.window->assignments().ControlAssigned()[0]);
    QCOMPARE(fx.editor.dialogs.messages().size(), 1);
}

void TestFxWindow::assignUpload()
{
    LinkedWindow fx;
    QPushButton *button = fx.editor.main().btnAssign;
    // The window enables and disables this main-window button around an upload.
    fx.window->setAssignButton(button);
    button->setEnabled(true);
    fx.window->cmbAssignCtrlUNO->setCurrentText(QStringLiteral("Wave Clip"));
    fx.window->cmbAssignRemote->setCurrentText(QStringLiteral("Bypass"));
    bool disabledDuringPause = false;
    // Fires 20 ms in, during the upload's pause, and records whether the button was disabled then.
    QTimer::singleShot(20, button, [&] { disabledDuringPause = !button->isEnabled(); });
    fx.editor.dialogs.queueAnswer(Dialogs::Answer::Cancel); // anything but No uploads
    // Asks the question, sends the assign message, and pauses with the button disabled before
    // enabling it again.
    fx.window->btnAssignClick();
    QCOMPARE(fx.editor.dialogs.questions(), QStringList { QStringLiteral("Upload Assignments?") });
    QCOMPARE(fx.commands(), QList<QByteArray> { bytes("04010000000100C6FFFFFFFFFFFFFFFE") });
    // The pedal model stored Control I's address from the message.
    QCOMPARE(fx.bridge.pedal().assignedAddress(0), quint16(0x00C6));
    QVERIFY(disabledDuringPause);
    QVERIFY(button->isEnabled());
}

void TestFxWindow::assignAnsweredNo()
{
    LinkedWindow fx;
    QPushButton *button = fx.editor.main().btnAssign;
    fx.window->setAssignButton(button);
    button->setEnabled(true);
    // Only No stops the upload.
    fx.editor.dialogs.queueAnswer(Dialogs::Answer::No);
    fx.window->btnAssignClick();
    QVERIFY(fx.commands().isEmpty());
    // Declining never disables the button.
    QVERIFY(button->isEnabled());
    // The message was built into the transmit buffer all the same.
    QCOMPARE(
        fx.context().transport.TransmitBuffer.left(16), bytes("040000000000FFFFFFFFFFFFFFFFFFFF"));
}

void TestFxWindow::footswitchMessage_data()
{
    QTest::addColumn<bool>("shortPreset");
    QTest::addColumn<bool>("longBypass");
    QTest::addColumn<QString>("text");
    // 08, then the short-press byte (01 = Change Preset), then the long-press byte (01 = Bypass).
    QTest::newRow("default") << false << false << "080000";
    QTest::newRow("short preset, long bypass") << true << true << "080101";
    QTest::newRow("long bypass") << false << true << "080001";
}

void TestFxWindow::footswitchMessage()
{
    QFETCH(bool, shortPreset);
    QFETCH(bool, longBypass);
    QFETCH(QString, text);
    LinkedWindow fx;
    (shortPreset ? fx.window->chkChangePresetShortPress : fx.window->chkBypassShortPress)
        ->setChecked(true);
    (longBypass ? fx.window->chkBypassLongPress : fx.window->chkChangePresetLongPress)
        ->setChecked(true);
    // Sends without asking a question.
    fx.window->btnSetFootswitchModeClick();
    const QStringList log = fx.editor.log();
    // The message is logged twice: once with a label, then on its own.
    QCOMPARE(log.mid(log.size() - 2),
        (QStringList { QStringLiteral("footswitch behaviour message: ") + text, text }));
    // The same hex text, as bytes, is what the pedal received.
    QCOMPARE(fx.commands(), QList<QByteArray> { QByteArray::fromHex(text.toLatin1()) });
    QVERIFY(fx.editor.dialogs.questions().isEmpty());
}

// Creates the application and runs every test slot in declaration order.
QTEST_MAIN(TestFxWindow)
#include "tst_fx_window.moc"
