#include "app/EditorApp.h"
#include "app/TformMain.h"
#include "firmware/FirmwareTexts.h"
#include "firmwarewindow/TformFirmwareUpgrade.h"
#include "link/bridges/SerialPortBridge.h"
#include "sim/SimulatedPedal.h"
#include "support/EditorHarness.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// brumo-pedal-sim on a pseudo-terminal; its flash is written to a file when it ends.
struct PedalProgram {
    QProcess process;
    QString path;
    QString flashFile;

    bool start(const QStringList &arguments, const QString &flashOut)
    {
        const QString program = qEnvironmentVariable("BRUMO_PEDAL_SIM");
        flashFile = flashOut;
        process.start(program, arguments + QStringList { QStringLiteral("--flash-out"), flashOut });
        if (!process.waitForStarted() || !process.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return path.startsWith(QLatin1String("/dev/"));
    }
    // Ends the simulator (its standard input closes) and returns its flash.
    QByteArray finish()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) {
            process.terminate();
            process.waitForFinished(3000);
        }
        QFile file(flashFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

class TestInterop : public QObject {
    Q_OBJECT

private slots:
    void init();
    void stm32flashWritesVerifiesAndStarts();
    void editorUpgradesOverAPseudoTerminal();
};

void TestInterop::init()
{
    if (qEnvironmentVariableIsEmpty("BRUMO_PEDAL_SIM"))
        QSKIP("Set BRUMO_PEDAL_SIM to the brumo-pedal-sim program to run this test");
}

void TestInterop::stm32flashWritesVerifiesAndStarts()
{
    const QString stm32flash = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
    if (stm32flash.isEmpty())
        QSKIP("stm32flash is not installed; scripts/setup installs Debian's package");
    QTemporaryDir folder;
    const QString image = folder.filePath(QStringLiteral("firmware12.bin"));
    const QByteArray firmware = SimulatedPedal::carriedFirmware(12);
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(firmware);
    }
    PedalProgram pedal;
    // Started in its bootloader holding firmware 9, so the write is seen to replace it.
    QVERIFY(pedal.start(
        { QStringLiteral("--bootloader"), QStringLiteral("--firmware"), QStringLiteral("9") },
        folder.filePath(QStringLiteral("flash.bin"))));
    QProcess flasher;
    // A pseudo-terminal carries no parity, so stm32flash is told to use none.
    flasher.start(stm32flash,
        { QStringLiteral("-b"), QStringLiteral("115200"), QStringLiteral("-m"),
            QStringLiteral("8n1"), QStringLiteral("-w"), image, QStringLiteral("-v"),
            QStringLiteral("-g"), QStringLiteral("0x08000000"), pedal.path });
    QVERIFY(flasher.waitForFinished(60000));
    const QByteArray said = flasher.readAllStandardOutput() + flasher.readAllStandardError();
    QVERIFY2(flasher.exitCode() == 0, said.constData());
    QVERIFY(said.contains("Device ID    : 0x0410"));
    QVERIFY(said.contains("Starting execution at address 0x08000000... done."));
    const QByteArray flash = pedal.finish();
    QCOMPARE(flash.size(), 128 * 1024);
    QCOMPARE(flash.left(firmware.size()), firmware);
    // The rest of the last page it erased stays erased.
    const int pageEnd = (firmware.size() + 1023) / 1024 * 1024;
    QCOMPARE(flash.mid(firmware.size(), pageEnd - firmware.size()),
        QByteArray(pageEnd - firmware.size(), char(0xFF)));
}

void TestInterop::editorUpgradesOverAPseudoTerminal()
{
    QTemporaryDir folder;
    PedalProgram pedal;
    QVERIFY(pedal.start({ QStringLiteral("--firmware"), QStringLiteral("9") },
        folder.filePath(QStringLiteral("flash.bin"))));
    {
        EditorHarness editor;
        SerialPortBridge ports({ pedal.path });
        editor.start({ &ports });
        TformMain &main = editor.main();
        main.menuConnect->trigger();
        QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 9"));
        editor.dialogs.clear();
        main.menuFirmwareUpgradeMode->trigger();
        QVERIFY2(editor.dialogs.messages() == QStringList { FirmwareTexts::kConnectSucceeded },
            qPrintable(editor.dialogs.messages().join(QLatin1Char('|'))));
        // The pseudo-terminal refuses even parity; the line goes on without it, said once.
        const QString noParity
            = QString::fromLatin1(SerialPortBridge::kNoParityNotice).section(QLatin1Char(' '), 1);
        QCOMPARE(editor.log().filter(noParity).size(), 1);
        main.menuStartFirmwareUpgrade->trigger();
        editor.app->firmwareWindow().btnUpgradeFirmware->click();
        QVERIFY2(editor.dialogs.messages().contains(FirmwareTexts::kComplete),
            qPrintable(editor.dialogs.messages().join(QLatin1Char('|'))));
        QCOMPARE(main.lblFirmwareVersion->text(), QStringLiteral("Device Firmware: 12"));
        QCOMPARE(editor.log().filter(noParity).size(), 1);
        main.menuDisconnect->trigger();
    }
    const QByteArray firmware = SimulatedPedal::carriedFirmware(12);
    QCOMPARE(pedal.finish().left(firmware.size()), firmware);
}

QTEST_MAIN(TestInterop)
#include "tst_interop.moc"
