// Firmware upgrade figures, over the simulated line at its real timing: 115,200 baud, 11 bits a
// byte (8E1), 1 ms of latency at each turn-around, 52.5 us of programming per half-word.
//  - flash_fw12_s: an upgrade to FIRMWARE_12 without read-back, from the erase to Go;
//  - flash_fw12_ratio: that time over the line's own limit for the chunks (about 7.33 s: the
//    bytes of every command and answer, three turn-arounds and the programming per chunk);
//  - flash_fw12_verify_s: the same upgrade with every chunk read back;
//  - flash_fw12_ftdi16_ratio: the upgrade without read-back over a bridge that starts at the
//    FTDI chip's 16 ms latency timer, which the editor asks to shorten, over the line limit;
//    flash_fw12_ftdi16_nolow_ratio the same where the request is not honoured;
//    flash_fw12_verify_ftdi16_ratio with read-back, over the limit for writing and reading back;
//  - flash_vs_stm32flash_ratio: write and verify of FIRMWARE_12 through the serial-port backend
//    against brumo-pedal-sim --line-timing on a pseudo-terminal, over stm32flash's time for the
//    same on the same simulator in the same run (no figure without stm32flash);
//  - upgrade_peak_rss_mb: the whole editor's peak resident memory after linking and upgrading
//    (measured first, so the other measurements do not count).
// With --smoke the line runs instantly and the simulator unpaced: the figures then only show
// that everything still works.

#include "BenchSupport.h"

#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "log/ConsoleLog.h"
#include "firmware/FirmwareUpgrade.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "link/MessageExchange.h"
#include "link/UsbTransport.h"
#include "link/bridges/SerialPortBridge.h"
#include "link/bridges/SimulatedBridge.h"
#include "platform/ScriptedDialogs.h"
#include "platform/Wait.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

// The transport and the upgrade over a bridge whose pedal waits in its bootloader.
struct Line {
    ScriptedDialogs dialogs;
    MemoryLog log;
    UsbTransport transport;
    MessageExchange exchange { transport, log, dialogs };
    FirmwareUpgrade upgrade { transport, exchange, log, dialogs };

    explicit Line(FtdiBridge &bridge) : transport(bridge, dialogs) { }

    // Opens the first bridge listed and synchronises with its bootloader.
    bool connect()
    {
        transport.GetFTDeviceCount();
        transport.GetFTDeviceSerialNo(0);
        if (transport.Open_USB_Device_By_Serial_Number(
                QString::fromLocal8Bit(transport.FT_Device_String))
            != FT_OK)
            return false;
        exchange.setFirmwareUpgradeMode(true);
        exchange.LoadLineSettings(MessageExchange::BootloaderLine);
        transport.SetFTDeviceBaudRate();
        transport.SetFTDeviceDataCharacteristics();
        transport.WriteBytes(QByteArray(1, '\x7F'));
        return Wait::until(
            [this] {
                transport.GetFTDeviceQueueStatus();
                return transport.QueuedBytes > 0 && transport.ReadFTDevice(1) > 0
                    && transport.ReceiveBuffer.at(0) == '\x79';
            },
            2000ms);
    }
    // Seconds an upgrade to firmware 12 takes; negative when it did not complete.
    double upgradeSeconds(bool readBack)
    {
        const qint64 start = bench::clockNs(CLOCK_MONOTONIC);
        const bool done = upgrade.run(QStringLiteral("Firmware_12"), 12, readBack)
            == FirmwareUpgrade::Outcome::Completed;
        const double seconds = (bench::clockNs(CLOCK_MONOTONIC) - start) / 1e9;
        return done ? seconds : -1;
    }
};

// The bridge's latency timer: 1 ms from the start (the line's own limit), or the chip's 16 ms
// after power-on, which the editor asks to shorten (or, with lowLatencyIgnored, cannot).
enum class Bridge { Fast, Ftdi16, Ftdi16LowLatencyIgnored };

double simulatedUpgrade(bool readBack, bool smoke, Bridge kind = Bridge::Fast)
{
    SimulatedBridge bridge;
    bridge.setTiming(smoke ? SimulatedBridge::Timing::Instant : SimulatedBridge::Timing::RealLine);
    bridge.setTurnaround(kind == Bridge::Fast ? 1ms : 16ms);
    bridge.setLatencyRequestsHonoured(kind != Bridge::Ftdi16LowLatencyIgnored);
    bridge.pedal().setFirmwareVersion(9);
    bridge.pedal().enterBootloader();
    Line line(bridge);
    if (!line.connect())
        return -1;
    return line.upgradeSeconds(readBack);
}

struct Simulator {
    QProcess process;
    QString path;
    bool start(const QString &program, bool paced)
    {
        QStringList arguments { QStringLiteral("--bootloader"), QStringLiteral("--firmware"),
            QStringLiteral("9") };
        if (paced)
            arguments.append(QStringLiteral("--line-timing"));
        process.start(program, arguments);
        if (!process.waitForStarted() || !process.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !path.isEmpty();
    }
    ~Simulator()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
    }
};

// Our write and verify over the serial-port backend over stm32flash's, both against the paced
// simulator; negative when either could not run.
double versusStm32flash(bool smoke)
{
    const QString stm32flash = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
    const QString simulator
        = QCoreApplication::applicationDirPath() + QStringLiteral("/../brumo-pedal-sim");
    if (stm32flash.isEmpty() || !QFile::exists(simulator)) {
        std::fprintf(
            stderr, "flash_vs_stm32flash_ratio: needs stm32flash and %s\n", qPrintable(simulator));
        return -1;
    }
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("firmware12.bin"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(SimulatedPedal::carriedFirmware(12));
    file.close();

    double theirs = -1;
    {
        Simulator sim;
        if (!sim.start(simulator, !smoke))
            return -1;
        QProcess flasher;
        const qint64 start = bench::clockNs(CLOCK_MONOTONIC);
        flasher.start(stm32flash,
            { QStringLiteral("-b"), QStringLiteral("115200"), QStringLiteral("-m"),
                QStringLiteral("8n1"), QStringLiteral("-w"), image, QStringLiteral("-v"),
                QStringLiteral("-g"), QStringLiteral("0x08000000"), sim.path });
        if (!flasher.waitForFinished(120000) || flasher.exitCode() != 0)
            return -1;
        theirs = (bench::clockNs(CLOCK_MONOTONIC) - start) / 1e9;
    }
    double ours = -1;
    {
        Simulator sim;
        if (!sim.start(simulator, !smoke))
            return -1;
        SerialPortBridge ports({ sim.path });
        Line line(ports);
        if (!line.connect())
            return -1;
        ours = line.upgradeSeconds(true);
    }
    std::fprintf(stderr, "write and verify: ours %.2f s, stm32flash %.2f s\n", ours, theirs);
    return ours > 0 && theirs > 0 ? ours / theirs : -1;
}

double editorUpgradePeakRss()
{
    QTemporaryDir home;
    bench::BenchShell shell;
    shell.documents = home.path();
    ScriptedDialogs dialogs;
    SimulatedBridge bridge;
    bridge.pedal().setFirmwareVersion(9);
    EditorApp::Options options;
    options.dialogs = &dialogs;
    options.shell = &shell;
    options.bridges = { &bridge };
    EditorApp editor(options);
    TformMain &main = editor.mainWindow();
    main.show();
    main.menuConnect->trigger();
    main.menuFirmwareUpgradeMode->trigger();
    main.menuStartFirmwareUpgrade->trigger();
    editor.firmwareWindow().btnUpgradeFirmware->click();
    if (main.lblFirmwareVersion->text() != QStringLiteral("Device Firmware: 12")) {
        std::fprintf(stderr, "upgrade_peak_rss_mb: the upgrade did not complete\n");
        return -1;
    }
    return bench::peakRssMb();
}

void print(const char *name, double value, const char *unit)
{
    if (value >= 0)
        std::printf("%s %.3f %s\n", name, value, unit);
    else
        std::fprintf(stderr, "%s: could not measure\n", name);
}

} // namespace

int main(int argc, char **argv)
{
    bench::preferOffscreen();
    const bool smoke = bench::isSmokeRun(argc, argv);
    QApplication app(argc, argv);

    // First, so that the high-water mark is the editor's own and not the measurements'.
    const double peakRss = editorUpgradePeakRss();
    const double plain = simulatedUpgrade(false, smoke);
    const double limit = bench::flashLineLimitSeconds(int(SimulatedPedal::carriedFirmware(12).size()));
    std::fprintf(stderr, "line limit for FIRMWARE_12: %.3f s\n", limit);
    print("flash_fw12_s", plain, "s");
    print("flash_fw12_ratio", plain >= 0 ? plain / limit : -1, "ratio");
    print("flash_fw12_verify_s", simulatedUpgrade(true, smoke), "s");
    // On a bridge that starts at the FTDI chip's 16 ms latency timer.
    const int size = int(SimulatedPedal::carriedFirmware(12).size());
    const double ftdi = simulatedUpgrade(false, smoke, Bridge::Ftdi16);
    const double ftdiNoLow = simulatedUpgrade(false, smoke, Bridge::Ftdi16LowLatencyIgnored);
    const double ftdiVerify = simulatedUpgrade(true, smoke, Bridge::Ftdi16);
    const double verifyLimit = limit + bench::readBackLineLimitSeconds(size);
    print("flash_fw12_ftdi16_ratio", ftdi >= 0 ? ftdi / limit : -1, "ratio");
    print("flash_fw12_ftdi16_nolow_ratio", ftdiNoLow >= 0 ? ftdiNoLow / limit : -1, "ratio");
    print("flash_fw12_verify_ftdi16_ratio", ftdiVerify >= 0 ? ftdiVerify / verifyLimit : -1,
        "ratio");
    print("flash_vs_stm32flash_ratio", versusStm32flash(smoke), "ratio");
    print("upgrade_peak_rss_mb", peakRss, "MB");
    return 0;
}
