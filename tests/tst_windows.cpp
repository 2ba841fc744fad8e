#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "console/TformPrint.h"
#include "fxwindow/TformFXsettings.h"
#include "link/bridges/SimulatedBridge.h"
#include "looks/WindowStyles.h"
#include "desktop/WindowPlacement.h"
#include "support/EditorHarness.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QtTest>

namespace {

// Starts brumo-editor as from a console without any display; false when BRUMO_EDITOR is unset.
bool startWithoutDisplay(QProcess &editor, const QStringList &arguments)
{
    const QString program = qEnvironmentVariable("BRUMO_EDITOR");
    if (program.isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QString::fromLatin1(name));
    editor.setProcessEnvironment(env);
    editor.start(program, arguments);
    return true;
}

// True when a window manager frames, places and closes the windows (tests/with-window-manager).
bool underWindowManager()
{
    return !qEnvironmentVariableIsEmpty("BRUMO_WINDOW_MANAGER")
        && QGuiApplication::platformName() == QLatin1String("xcb");
}

QString windowManagerMissing()
{
    const QString why = qEnvironmentVariable("BRUMO_WINDOW_MANAGER_MISSING");
    return QStringLiteral("Needs a window manager; CTest runs it as tst_windows_wm under openbox")
        + (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')'));
}

// Runs an X tool and returns what it printed; empty when it could not run.
QString ask(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// The window's frame as the X server has it, decorations included: where the server has the
// window (xwininfo) widened by the frame the window manager announces on it
// (_NET_FRAME_EXTENTS). Under other platforms Qt's own idea of the frame.
QRect frameOnScreen(QWidget *window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return window->frameGeometry();
    const QString id = QString::number(window->winId());
    const QString info = ask(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id });
    const auto field = [&info](const char *name) {
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return line.match(info).captured(1).toInt();
    };
    QRect frame(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
        field("Height"));
    const QString extents = ask(QStringLiteral("xprop"),
        { QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS") });
    const QRegularExpression numbers(
        QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const QRegularExpressionMatch m = numbers.match(extents);
    if (m.hasMatch()) {
        // left, right, top, bottom
        frame.adjust(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(),
            m.captured(4).toInt());
    }
    return frame;
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// The editor's windows as the desktop sees them: how the program ends, where windows open,
// their captions and lists. Tests that need a real X server skip elsewhere; CTest runs them as
// tst_windows_x11 on a virtual one, and all of them as tst_windows_wm under a window manager.
class TestWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { EditorApp::nameApplication(); }

    void closingTheMainWindowEndsTheProgram();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void qtOptionsReachTheApplication();
    void keptOnScreen_data();
    void keptOnScreen();
    void windowsOpenOnTheScreen();
    void consoleOpensFromTheKeyboard();
    void theWindowManagerClosesWindows_data();
    void theWindowManagerClosesWindows();
    void harmonicPitchListShowsTwelveRows_data();
    void harmonicPitchListShowsTwelveRows();
    void captionsFitTheirWindows_data();
    void captionsFitTheirWindows();
    void captionsAreShownExactly_data();
    void captionsAreShownExactly();
};

void TestWindows::closingTheMainWindowEndsTheProgram()
{
    EditorHarness editor;
    SimulatedBridge bridge;
    editor.start({ &bridge });
    TformMain &main = editor.main();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.menuConnect->trigger(); // the pedal's status opens the effect window
    QVERIFY(editor.app->effectWindow().isVisible());
    emit main.consoleRequested();
    QVERIFY(editor.app->console().isVisible());

    QTimer::singleShot(0, &main, [&main] { main.close(); });
    QTimer stuck;
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    stuck.start(5000);
    QCOMPARE(QCoreApplication::exec(), 0);
}

void TestWindows::helpAndVersionNeedNoDisplay_data()
{
    // What the editor answers before it needs a display: help and version on standard output,
    // a word it does not know on standard error with the help after it. Qt's own options are
    // left for the application object, not taken for mistakes.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QString usage = QStringLiteral("Usage: brumo-editor ");
    const QString version = QStringLiteral("brumo-editor 1.16\n");
    QTest::newRow("help") << QStringList { "--help" } << 0 << usage << QString();
    QTest::newRow("version") << QStringList { "--version" } << 0 << version << QString();
    QTest::newRow("unknown option")
        << QStringList { "--bogus" } << 2 << QString()
        << QStringLiteral("brumo-editor: unknown option: --bogus\n\n") + usage;
    QTest::newRow("port without its path")
        << QStringList { "--simulated-pedal", "--port" } << 2 << QString()
        << QStringLiteral("brumo-editor: --port needs the path of a serial device\n\n") + usage;
    QTest::newRow("unknown option after a good one") << QStringList { "--port", "/dev/ttyUSB0",
        "-x" } << 2 << QString() << QStringLiteral("brumo-editor: unknown option: -x\n\n") + usage;
    const QStringList qtOptions { "-platform", "offscreen", "-style", "fusion", "-qwindowgeometry",
        "800x600", "--version" };
    QTest::newRow("Qt's options with their values") << qtOptions << 0 << version << QString();
    const QStringList qtSpellings { "--platform", "offscreen", "-style=fusion", "-reverse",
        "--version" };
    QTest::newRow("Qt's options, other spellings") << qtSpellings << 0 << version << QString();
    QTest::newRow("a Qt option's value is not taken for the editor's")
        << QStringList { "-display", "--port", "--help" } << 0 << usage << QString();
    QTest::newRow("unknown option among Qt's")
        << QStringList { "-platform", "offscreen", "--bogus" } << 2 << QString()
        << QStringLiteral("brumo-editor: unknown option: --bogus\n\n") + usage;
    QTest::newRow("Qt option without its value")
        << QStringList { "--version", "-platform" } << 2 << QString()
        << QStringLiteral("brumo-editor: -platform needs a value\n\n") + usage;
}

void TestWindows::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess editor;
    if (!startWithoutDisplay(editor, arguments))
        QSKIP("Set BRUMO_EDITOR to the brumo-editor program to run this test");
    QVERIFY(editor.waitForFinished(10000));
    const QString said = QString::fromLocal8Bit(editor.readAllStandardOutput());
    const QString complained = QString::fromLocal8Bit(editor.readAllStandardError());
    QVERIFY2(editor.exitStatus() == QProcess::NormalExit, qPrintable(complained));
    QCOMPARE(editor.exitCode(), exitCode);
    QVERIFY2(out.isEmpty() ? said.isEmpty() : said.startsWith(out), qPrintable(said));
    QVERIFY2(
        err.isEmpty() ? complained.isEmpty() : complained.startsWith(err), qPrintable(complained));
}

void TestWindows::qtOptionsReachTheApplication()
{
    // An option only Qt knows must arrive at the application object: asked for a platform that
    // does not exist, Qt itself refuses it by name.
    QProcess editor;
    if (!startWithoutDisplay(editor, { "-platform", "nosuchplatform", "--simulated-pedal" }))
        QSKIP("Set BRUMO_EDITOR to the brumo-editor program to run this test");
    QVERIFY(editor.waitForFinished(10000));
    const QString complained = QString::fromLocal8Bit(editor.readAllStandardError());
    QVERIFY2(complained.contains(QLatin1String("\"nosuchplatform\"")), qPrintable(complained));
    QVERIFY2(!complained.contains(QLatin1String("brumo-editor:")), qPrintable(complained));
}

void TestWindows::keptOnScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("placed");
    const QRect wide(0, 0, 1920, 1080);
    const QRect laptop(0, 0, 1280, 1024);
    QTest::newRow("fits: stays") << QRect(1075, 0, 506, 700) << wide << QRect(1075, 0, 506, 700);
    QTest::newRow("past the right edge")
        << QRect(1075, 0, 506, 700) << laptop << QRect(774, 0, 506, 700);
    QTest::newRow("past the bottom")
        << QRect(37, 600, 356, 500) << laptop << QRect(37, 524, 356, 500);
    QTest::newRow("above and left of it")
        << QRect(-50, -20, 356, 250) << laptop << QRect(0, 0, 356, 250);
    QTest::newRow("under a top panel")
        << QRect(1075, 0, 100, 100) << QRect(0, 28, 1280, 996) << QRect(1075, 28, 100, 100);
    QTest::newRow("second screen to the right")
        << QRect(2900, 10, 506, 700) << QRect(1920, 0, 1280, 1024) << QRect(2694, 10, 506, 700);
    QTest::newRow("larger than the screen: its top left on it")
        << QRect(100, 100, 1400, 1200) << laptop << QRect(0, 0, 1400, 1200);
}

void TestWindows::keptOnScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QRect, placed);
    QCOMPARE(WindowPlacement::keptOnScreen(frame, available), placed);
}

void TestWindows::windowsOpenOnTheScreen()
{
    EditorHarness editor;
    SimulatedBridge bridge;
    editor.start({ &bridge });
    TformMain &main = editor.main();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect available = main.screen()->availableGeometry();
    QVERIFY2(available.width() < 1075 + 506, "the screen must be too narrow for the console");
    QTRY_COMPARE(frameOnScreen(&main).topLeft(), QPoint(37, 31)); // the designed place, which fits

    emit main.consoleRequested();
    TformPrint &console = editor.app->console();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    // The frame with its title bar, as the window manager placed it, lies on the screen: the
    // window can be moved and closed with the mouse.
    QTRY_VERIFY2(available.contains(frameOnScreen(&console)),
        qPrintable(QStringLiteral("console at ") + describe(frameOnScreen(&console))));
    QCOMPARE(frameOnScreen(&console).top(), available.top());
    if (underWindowManager())
        QVERIFY2(frameOnScreen(&console).top() < console.geometry().top(), "no title bar");

    main.menuConnect->trigger();
    TformFXsettings &fx = editor.app->effectWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&fx));
    QTRY_VERIFY2(available.contains(frameOnScreen(&fx)),
        qPrintable(QStringLiteral("effect window at ") + describe(frameOnScreen(&fx))));
    QCOMPARE(frameOnScreen(&fx).top(), frameOnScreen(&main).top());
}

void TestWindows::consoleOpensFromTheKeyboard()
{
    // Ctrl+Shift+P in the main window, as the player opens the console: it comes on the
    // screen, frame and all, with the focus, and the main window stays where it was.
    EditorHarness editor;
    editor.start();
    TformMain &main = editor.main();
    main.show();
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    const QRect mainFrame = frameOnScreen(&main);
    QTest::keyClick(&main, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    TformPrint &console = editor.app->console();
    QVERIFY(console.isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&console));
    const QRect available = console.screen()->availableGeometry();
    QTRY_VERIFY2(available.contains(frameOnScreen(&console)),
        qPrintable(QStringLiteral("console at ") + describe(frameOnScreen(&console))));
    QCOMPARE(frameOnScreen(&main), mainFrame);
}

void TestWindows::theWindowManagerClosesWindows_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("endsTheProgram");
    QTest::newRow("main window") << 0 << true;
    QTest::newRow("firmware window") << 1 << false;
    QTest::newRow("debug console") << 2 << false;
    QTest::newRow("effect window") << 3 << false;
}

void TestWindows::theWindowManagerClosesWindows()
{
    // The close button of a real title bar: the window manager asks the window to close
    // (WM_DELETE_WINDOW). Only the main window's close ends the program.
    QFETCH(int, window);
    QFETCH(bool, endsTheProgram);
    if (!underWindowManager())
        QSKIP(qPrintable(windowManagerMissing()));
    const QString wmctrl = QStandardPaths::findExecutable(QStringLiteral("wmctrl"));
    if (wmctrl.isEmpty())
        QSKIP("Needs wmctrl (Debian package wmctrl); scripts/setup installs it");
    EditorHarness editor;
    editor.start();
    TformMain &main = editor.main();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QWidget *closed = editor.app->windows().at(window);
    closed->show();
    QVERIFY(QTest::qWaitForWindowExposed(closed));

    // A close request by the window's id goes through the window manager.
    const QStringList request { QStringLiteral("-i"), QStringLiteral("-c"),
        QString::number(closed->winId()) };
    if (endsTheProgram) {
        QTimer::singleShot(0, closed, [&] { QProcess::execute(wmctrl, request); });
        QTimer stuck;
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        stuck.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        return;
    }
    bool lastWindowClosed = false;
    connect(qApp, &QGuiApplication::lastWindowClosed, closed, [&] { lastWindowClosed = true; });
    QCOMPARE(QProcess::execute(wmctrl, request), 0);
    QTRY_VERIFY(!closed->isVisible());
    QVERIFY(main.isVisible());
    QVERIFY(!lastWindowClosed);
}

void TestWindows::harmonicPitchListShowsTwelveRows_data()
{
    QTest::addColumn<int>("look");
    for (int look = 0; look < WindowStyles::kStyleCount; ++look)
        QTest::addRow("look %d", look) << look;
}

void TestWindows::harmonicPitchListShowsTwelveRows()
{
    // Twelve of the 25 pitches at a time, and a scroll bar that tells the player there are
    // more, in every look.
    QFETCH(int, look);
    EditorHarness editor;
    QVERIFY(QDir().mkpath(editor.makerFolder()));
    QFile saved(
        QDir(editor.makerFolder()).filePath(QString::fromLatin1(WindowStyles::kSettingsFileName)));
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.write(QByteArray::number(look));
    saved.close();
    editor.start();
    TformFXsettings &fx = editor.app->effectWindow();
    fx.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fx));
    QComboBox *list = fx.cmbVariableWavePitch;
    list->showPopup();
    QAbstractItemView *view = list->view();
    QTRY_VERIFY(view->isVisible());
    int rows = 0;
    for (int i = 0; i < list->count(); ++i) {
        if (view->visualRect(list->model()->index(i, 0)).intersects(view->viewport()->rect()))
            ++rows;
    }
    const QScrollBar *bar = view->verticalScrollBar();
    const bool barShown = bar->isVisible() && bar->width() > 0
        && view->window()->rect().contains(
            QRect(bar->mapTo(view->window(), QPoint(0, 0)), bar->size()));
    list->hidePopup();
    QCOMPARE(list->count(), 25);
    QCOMPARE(rows, 12);
    QVERIFY2(barShown, "no scroll bar on the list");
}

void TestWindows::captionsFitTheirWindows_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("main window") << 0;
    QTest::newRow("firmware window") << 1;
    QTest::newRow("debug console") << 2;
    QTest::newRow("effect window") << 3;
}

void TestWindows::captionsFitTheirWindows()
{
    // A title bar gives the caption what its icon and buttons leave: the style's own title bar
    // (in the bold font window managers use) stands for the window manager's.
    QFETCH(int, window);
    EditorHarness editor;
    editor.start();
    QWidget *shown = editor.app->windows().at(window);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QStyleOptionTitleBar bar;
    bar.initFrom(shown);
    bar.text = shown->windowTitle();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_All;
    bar.rect = QRect(
        0, 0, shown->width(), shown->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, shown));
    const QRect label = shown->style()->subControlRect(
        QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, shown);
    QFont font = QApplication::font();
    font.setBold(true);
    const int needed = QFontMetrics(font).horizontalAdvance(bar.text);
    QVERIFY2(label.width() >= needed,
        qPrintable(QStringLiteral("%1 pixels for a caption of %2").arg(label.width()).arg(needed)));
}

void TestWindows::captionsAreShownExactly_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("main window") << 0 << "Brumo Editor";
    QTest::newRow("debug console") << 2 << "Debug Console";
    QTest::newRow("effect window") << 3 << "Form1";
}

void TestWindows::captionsAreShownExactly()
{
    QFETCH(int, window);
    QFETCH(QString, caption);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X server; CTest runs it as tst_windows_x11");
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xprop.isEmpty())
        QSKIP("Needs xprop (Debian package x11-utils)");
    EditorHarness editor;
    editor.start();
    QWidget *shown = editor.app->windows().at(window);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QProcess query;
    query.start(xprop,
        { QStringLiteral("-id"), QString::number(shown->winId()), QStringLiteral("_NET_WM_NAME") });
    QVERIFY(query.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(query.readAllStandardOutput()).trimmed(),
        QStringLiteral("_NET_WM_NAME(UTF8_STRING) = \"%1\"").arg(caption));
}

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
