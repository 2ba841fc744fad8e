// How much longer the editor takes to show its main window than a bare Qt main window does
// (startup_ratio), and than a minimal Qt program of the same kind does (startup_vs_min_ratio):
// a main window with a menu bar and one line of text under a style sheet, so that font and
// style initialisation count on both sides. The program starts itself again as child
// processes, taking turns: a bare window (--child-bare), the minimal program (--child-min) and
// the whole editor (--child-editor). Each child reports the monotonic clock
// when its main window has painted its first frame; the parent subtracts the time it took just
// before starting the child, so loading the libraries, QApplication and the platform plugin
// count as they do for the player. Prints the ratio of the two medians (one run of each with
// --smoke); the medians and the time spent inside main() go to stderr.

#include "BenchSupport.h"

#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/ScriptedDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr int kSmokeRuns = 1;
// A child that has shown nothing after this long is stuck; the bench reports it and stops.
constexpr int kChildLimitMs = 30000;
// The editor's main window is about this size; the bare window gets the same, so both paint
// a similar area.
constexpr int kWindowWidth = 356;
constexpr int kWindowHeight = 250;

const char kBareFlag[] = "--child-bare";
const char kMinFlag[] = "--child-min";
const char kEditorFlag[] = "--child-editor";

using bench::BenchShell;
using bench::median;

qint64 monotonicNs()
{
    return bench::clockNs(CLOCK_MONOTONIC);
}

// Started first thing in main(), for the part of the start-up that the program itself spends.
qint64 g_mainEnteredNs = 0;

// Waits for the first paint of anything in the window; once that paint pass is over (the next
// turn of the event loop), prints the clock and the time since main() and quits.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_seen = true;
            QTimer::singleShot(0, this, [] {
                const qint64 now = monotonicNs();
                std::printf(
                    "%lld %.3f\n", static_cast<long long>(now), (now - g_mainEnteredNs) / 1e6);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_window;
    bool m_seen = false;
};

int runBareChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(kWindowWidth, kWindowHeight);
    FirstFrame frame(&window);
    window.show();
    return QApplication::exec();
}

// The least a program like the editor does: a main window with a menu bar and a line of text,
// under an application style sheet.
int runMinChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setStyleSheet(QStringLiteral("QWidget { background: #2b2b2b; color: #e0e0e0; }"
                                     "QMenuBar::item:selected { background: #505050; }"
                                     "QLabel { font-weight: bold; }"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Open"));
    window.menuBar()->addMenu(QStringLiteral("Connection"))->addAction(QStringLiteral("Scan"));
    window.setCentralWidget(new QLabel(QStringLiteral("No device found")));
    window.resize(kWindowWidth, kWindowHeight);
    FirstFrame frame(&window);
    window.show();
    return QApplication::exec();
}

// Builds the editor as main() does: the serial ports and the simulated pedal as bridges, then
// the main window shown; dialogs are scripted so that nothing can wait for a click.
int runEditorChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    EditorApp::nameApplication();

    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "no temporary folder for Documents\n");
        return 1;
    }
    BenchShell shell;
    shell.documents = home.path();
    ScriptedDialogs dialogs;
    SerialPortBridge serialPorts;
    SimulatedBridge simulated;
    EditorApp::Options options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.bridges = { &serialPorts, &simulated };

    EditorApp editor(options);
    FirstFrame frame(&editor.mainWindow());
    editor.mainWindow().show();
    return QApplication::exec();
}

struct ChildResult {
    double launchMs = -1; // from just before the process was started to the first frame
    double inMainMs = -1; // from main() to the first frame
};

ChildResult runChild(const char *flag)
{
    ChildResult result;
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({ QString::fromLatin1(flag) });
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 startedNs = monotonicNs();
    child.start();
    if (!child.waitForFinished(kChildLimitMs)) {
        std::fprintf(stderr, "%s did not finish: %s\n", flag, qPrintable(child.errorString()));
        child.kill();
        child.waitForFinished();
        return result;
    }
    const QByteArray out = child.readAllStandardOutput();
    long long shownNs = 0;
    double inMainMs = 0;
    if (child.exitCode() != 0
        || std::sscanf(out.constData(), "%lld %lf", &shownNs, &inMainMs) != 2) {
        std::fprintf(stderr, "%s failed (exit %d): %s\n", flag, child.exitCode(), out.constData());
        return result;
    }
    result.launchMs = (shownNs - startedNs) / 1e6;
    result.inMainMs = inMainMs;
    return result;
}

int runParent(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = bench::isSmokeRun(argc, argv);
    const int count = smoke ? kSmokeRuns : kRuns;

    // One round first, not counted, so that every kind finds the libraries in the page cache.
    if (!smoke) {
        if (runChild(kBareFlag).launchMs < 0 || runChild(kMinFlag).launchMs < 0
            || runChild(kEditorFlag).launchMs < 0)
            return 1;
    }
    std::vector<double> bare, minimal, editor, bareInMain, minInMain, editorInMain;
    for (int i = 0; i < count; ++i) {
        const ChildResult b = runChild(kBareFlag);
        const ChildResult m = runChild(kMinFlag);
        const ChildResult e = runChild(kEditorFlag);
        if (b.launchMs < 0 || m.launchMs < 0 || e.launchMs < 0)
            return 1;
        bare.push_back(b.launchMs);
        minimal.push_back(m.launchMs);
        editor.push_back(e.launchMs);
        bareInMain.push_back(b.inMainMs);
        minInMain.push_back(m.inMainMs);
        editorInMain.push_back(e.inMainMs);
    }
    const double bareMs = median(bare);
    const double minMs = median(minimal);
    const double editorMs = median(editor);
    std::fprintf(stderr,
        "runs: %d of each; bare window %.1f ms (%.1f in main), minimal program %.1f ms (%.1f in "
        "main), editor %.1f ms (%.1f in main); medians from process start to first frame\n",
        count, bareMs, median(bareInMain), minMs, median(minInMain), editorMs,
        median(editorInMain));
    const auto list = [](const char *name, const std::vector<double> &values) {
        std::fprintf(stderr, "%-8s", name);
        for (double ms : values)
            std::fprintf(stderr, " %.1f", ms);
        std::fprintf(stderr, "\n");
    };
    list("bare:", bare);
    list("minimal:", minimal);
    list("editor:", editor);
    std::printf("startup_ratio %.2f ratio\n", editorMs / bareMs);
    std::printf("startup_vs_min_ratio %.2f ratio\n", editorMs / minMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    g_mainEnteredNs = monotonicNs();
    bench::preferOffscreen();
    if (argc > 1 && std::strcmp(argv[1], kBareFlag) == 0)
        return runBareChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kMinFlag) == 0)
        return runMinChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kEditorFlag) == 0)
        return runEditorChild(argc, argv);
    return runParent(argc, argv);
}
