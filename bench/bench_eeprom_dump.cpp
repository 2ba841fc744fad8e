// Time from the last byte of an EEPROM dump arriving at the bridge to its 16,384 lines shown in
// the debug console: the whole editor linked to the simulated pedal at the line's real timing
// (115,200 baud, 16 ms turn-around), the console shown, Read E2P clicked, then the console
// painted. The arrival of the last byte is the simulated line's own schedule, reckoned from the
// moment the request was handed to the bridge (so the figure errs on the long side by the few
// microseconds the bridge takes to start sending). Prints the median of five reads:
//
//     eeprom_dump_log_ms
//
// With --smoke: one read with the pedal answering at once (no line timing), to show it works.

#include "BenchSupport.h"

#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "diagnostics/EepromTools.h"
#include "console/TformPrint.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Wait.h"

#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 5;
constexpr int kSmokeRuns = 1;
constexpr int kReadCommandBytes = 6;

qint64 nowNs()
{
    return bench::clockNs(CLOCK_MONOTONIC);
}

// Passes everything to the simulated bridge and notes when a Read EEPROM command was written.
class WatchedBridge : public FtdiBridge {
public:
    explicit WatchedBridge(SimulatedBridge &inner) : m_inner(inner) { }

    qint64 readRequestNs = -1;

    FtStatus deviceCount(quint32 &count) override { return m_inner.deviceCount(count); }
    FtStatus serialNumber(quint32 index, QByteArray &serial) override
    {
        return m_inner.serialNumber(index, serial);
    }
    FtStatus description(quint32 index, QByteArray &description) override
    {
        return m_inner.description(index, description);
    }
    FtStatus openBySerialNumber(const QByteArray &serial, FtHandle &handle) override
    {
        return m_inner.openBySerialNumber(serial, handle);
    }
    FtStatus openByIndex(quint32 index, FtHandle &handle) override
    {
        return m_inner.openByIndex(index, handle);
    }
    FtStatus close(FtHandle handle) override { return m_inner.close(handle); }
    FtStatus queueStatus(FtHandle handle, quint32 &queued) override
    {
        return m_inner.queueStatus(handle, queued);
    }
    FtStatus read(FtHandle handle, char *buffer, quint32 count, quint32 &got) override
    {
        return m_inner.read(handle, buffer, count, got);
    }
    FtStatus write(FtHandle handle, const char *buffer, quint32 count, quint32 &written) override
    {
        if (count == kReadCommandBytes && quint8(buffer[0]) == 0x0C)
            readRequestNs = nowNs();
        return m_inner.write(handle, buffer, count, written);
    }
    FtStatus purge(FtHandle handle, quint32 mask) override { return m_inner.purge(handle, mask); }
    FtStatus setBaudRate(FtHandle handle, quint32 baudRate) override
    {
        return m_inner.setBaudRate(handle, baudRate);
    }
    FtStatus setDataCharacteristics(
        FtHandle handle, quint8 wordLength, quint8 stopBits, quint8 parity) override
    {
        return m_inner.setDataCharacteristics(handle, wordLength, stopBits, parity);
    }
    FtStatus resetDevice(FtHandle handle) override { return m_inner.resetDevice(handle); }
    FtStatus setTimeouts(FtHandle handle, quint32 readMs, quint32 writeMs) override
    {
        return m_inner.setTimeouts(handle, readMs, writeMs);
    }

private:
    SimulatedBridge &m_inner;
};

// The read's own lines are in the log, in order and whole: its request, the count, then one
// line per byte. Other lines may come meanwhile (the update check's a second after start-up
// lands in the first read), so they are not counted; everything logged must be in the memo.
bool dumpShownWhole(const TformPrint &console, const QPlainTextEdit &memo, const QByteArray &eeprom)
{
    const QStringList lines = console.lines();
    const qsizetype request = lines.indexOf(EepromTools::readText(EepromTools::kDefaultAddress));
    const qsizetype count = lines.indexOf(
        EepromTools::kLogBytesRead + QString::number(EepromTools::kDumpBytes), request + 1);
    if (request < 0 || count < 0 || count + EepromTools::kEepromBytes >= lines.size())
        return false;
    for (qsizetype p = 0; p < EepromTools::kEepromBytes; ++p) {
        const QString expected = QStringLiteral("%1: %2")
                                     .arg(p)
                                     .arg(quint8(eeprom.at(p)), 2, 16, QChar(u'0'))
                                     .toUpper();
        if (lines.at(count + 1 + p) != expected)
            return false;
    }
    return memo.blockCount() == lines.size();
}

} // namespace

int main(int argc, char **argv)
{
    bench::preferOffscreen();
    QApplication app(argc, argv);
    EditorApp::nameApplication();
    const bool smoke = bench::isSmokeRun(argc, argv);

    SimulatedBridge simulated;
    simulated.setClock(nowNs);
    const bool realLine = !smoke;
    simulated.setTiming(
        realLine ? SimulatedBridge::Timing::RealLine : SimulatedBridge::Timing::Instant);
    simulated.setTurnaround(SimulatedBridge::kDefaultTurnaround);
    QByteArray eeprom(EepromTools::kEepromBytes, '\0');
    for (int p = 0; p < eeprom.size(); ++p)
        eeprom[p] = char(p * 13);
    WatchedBridge bridge(simulated);

    QTemporaryDir home;
    bench::BenchShell shell;
    shell.documents = home.path();
    ScriptedDialogs dialogs;
    EditorApp::Options options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.bridges = { &bridge };
    EditorApp editor(options);
    editor.mainWindow().show();
    editor.mainWindow().menuConnect->trigger();
    Wait::pause(300ms);
    simulated.pedal().setEeprom(eeprom);

    TformPrint &console = editor.console();
    console.show();
    auto *readButton = console.findChild<QPushButton *>(QStringLiteral("btnReadEEPROM"));
    auto *clearButton = console.findChild<QPushButton *>(QStringLiteral("btnClear"));
    const auto *memo = console.findChild<QPlainTextEdit *>(QStringLiteral("Memo1"));

    // The line time of one byte and the pedal's turn-around, as the simulated line reckons them.
    const qint64 byteNs = realLine
        ? qint64(simulated.bitsPerByte()) * 1'000'000'000 / SimulatedBridge::kPedalBaudRate
        : 0;
    const qint64 turnaroundNs = realLine ? SimulatedBridge::kDefaultTurnaround.count() * 1000 : 0;

    std::vector<double> runs;
    const int count = smoke ? kSmokeRuns : kRuns;
    for (int i = 0; i < count; ++i) {
        clearButton->click();
        QCoreApplication::processEvents();
        bridge.readRequestNs = -1;
        readButton->click();
        // The click returns once the dump is logged; the console then fills its memo and paints.
        QCoreApplication::processEvents();
        const QPixmap shot = console.grab();
        const qint64 shownNs = nowNs();

        if (bridge.readRequestNs < 0 || shot.isNull() || !dumpShownWhole(console, *memo, eeprom)) {
            std::fprintf(stderr, "the dump was not shown whole: %d lines logged, %d shown\n",
                console.lineCount(), memo->blockCount());
            return 1;
        }
        const qint64 lastByteNs = bridge.readRequestNs + kReadCommandBytes * byteNs + turnaroundNs
            + qint64(EepromTools::kDumpBytes) * byteNs;
        const double ms = double(shownNs - lastByteNs) / 1e6;
        std::fprintf(stderr, "run %d: request to shown %.1f ms, last byte to shown %.1f ms\n", i,
            double(shownNs - bridge.readRequestNs) / 1e6, ms);
        runs.push_back(ms);
    }
    std::printf("eeprom_dump_log_ms %.1f ms\n", bench::median(runs));
    return 0;
}
