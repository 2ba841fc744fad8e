#include "link/bridges/SerialPortBridge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <poll.h>
#endif
#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Longest a write may take to leave the driver: the largest message (an algorithm image of up
// to 65,536 bytes) needs under six seconds at 115,200 baud.
constexpr int kWriteDrainMs = 8000;
// The longest a transmit purge waits for bytes already written to leave: a command of a few
// bytes takes under a millisecond at 115,200 baud; a far side that reads nothing (a stalled
// pseudo-terminal) must not hold the editor.
constexpr qint64 kOutputLeaveMs = 100;

const char kPermissionHint[] =
    "The system refused access to %1. On Linux, serial ports belong to the group \"dialout\": "
    "add yourself to it with \"sudo usermod -aG dialout $USER\", then log out and in again.";
const char kReplugHint[] =
    "The system refused access to %1. Unplug the pedal and plug it in again: the editor's "
    "device rule then gives you access to it.";
const char kBusyHint[] = "%1 is in use by another program. Close that program and try again.";
} // namespace

const char *const SerialPortBridge::kNoParityNotice
    = "%1 carries no parity (a pseudo-terminal); the line goes on without it.";

namespace {

const char kGoneHint[] = "%1 is no longer there. Check the USB cable, then use Scan.";
const char kMissingPort[]
    = "Serial port %1 does not exist, so it is not listed. Check the path given with --port.";

// Qt reports a port that another program holds (by its lock file or for its exclusive use) as
// a permission error, just like a port the system does not let this user open. Whether the
// system lets us read and write the device tells the two apart.
bool systemRefusesAccess(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES;
#else
    Q_UNUSED(path);
    return true;
#endif
}

// FTDI bridges show up as USB serial terminals (ttyUSB, through the kernel's FTDI driver).
// Where the system lists its terminals under /sys and none of them is one, walking the device
// database (several milliseconds through udev, at every start-up) cannot find a bridge.
bool mayHaveUsbSerialPorts()
{
#ifdef Q_OS_LINUX
    const QDir terminals(QStringLiteral("/sys/class/tty"));
    if (!terminals.exists())
        return true;
    return !terminals
                .entryList({ QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*") },
                    QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
#else
    return true;
#endif
}

} // namespace

const QString SerialPortBridge::kSeatAccessRule = QStringLiteral("70-brumo-pedal.rules");
const QStringList SerialPortBridge::kRuleFolders = {
    QStringLiteral("/etc/udev/rules.d"), QStringLiteral("/run/udev/rules.d"),
    QStringLiteral("/usr/lib/udev/rules.d"), QStringLiteral("/lib/udev/rules.d")};

QString SerialPortBridge::permissionHint(const QString &location, bool usbBridge,
                                         const QStringList &ruleFolders)
{
    if (usbBridge) {
        for (const QString &folder : ruleFolders) {
            if (QFileInfo::exists(QDir(folder).filePath(kSeatAccessRule)))
                return QString::fromLatin1(kReplugHint).arg(location);
        }
    }
    return QString::fromLatin1(kPermissionHint).arg(location);
}

SerialPortBridge::SerialPortBridge(const QStringList &extraPorts) : m_extraPorts(extraPorts)
{
    for (const QString &path : extraPorts) {
        if (!QFileInfo::exists(path))
            m_notices.append(QString::fromLatin1(kMissingPort).arg(path));
    }
}

SerialPortBridge::~SerialPortBridge()
{
    for (auto open = m_ports.cbegin(); open != m_ports.cend(); ++open)
        restoreLatency(open.key(), open.value());
    qDeleteAll(m_ports);
}

void SerialPortBridge::refresh()
{
    m_entries.clear();
    const auto ports = mayHaveUsbSerialPorts() ? QSerialPortInfo::availablePorts()
                                               : QList<QSerialPortInfo>();
    for (const QSerialPortInfo &info : ports) {
        if (!info.hasVendorIdentifier() || info.vendorIdentifier() != kFtdiVendorId)
            continue;
        Entry entry;
        entry.location = info.systemLocation();
        entry.description = info.description().toLocal8Bit();
        entry.serial = info.serialNumber().toLocal8Bit();
        entry.usbBridge = true;
        if (entry.serial.isEmpty())
            entry.serial = entry.location.toLocal8Bit();
        m_entries.append(entry);
    }
    // A port named on the command line is listed while its device exists: one that is gone
    // (unplugged, or a pseudo-terminal whose program ended) is not offered.
    for (const QString &path : std::as_const(m_extraPorts)) {
        if (!QFileInfo::exists(path))
            continue;
        Entry entry;
        entry.location = QFileInfo(path).absoluteFilePath();
        entry.description = QStringLiteral("Serial port %1").arg(path).toLocal8Bit();
        entry.serial = path.toLocal8Bit();
        entry.named = true;
        m_entries.append(entry);
    }
}

FtStatus SerialPortBridge::deviceCount(quint32 &count)
{
    refresh();
    count = static_cast<quint32>(m_entries.size());
    return FT_OK;
}

FtStatus SerialPortBridge::serialNumber(quint32 index, QByteArray &serial)
{
    if (index >= static_cast<quint32>(m_entries.size()))
        return FT_DEVICE_NOT_FOUND;
    serial = m_entries.at(index).serial;
    return FT_OK;
}

FtStatus SerialPortBridge::description(quint32 index, QByteArray &description)
{
    if (index >= static_cast<quint32>(m_entries.size()))
        return FT_DEVICE_NOT_FOUND;
    description = m_entries.at(index).description;
    return FT_OK;
}

FtStatus SerialPortBridge::openEntry(const Entry &entry, FtHandle &handle)
{
    m_hint.clear();
    auto *serialPort = new QSerialPort;
    serialPort->setPortName(entry.location);
    // Unbounded, the port takes in everything a pedal streams while nobody reads (a message
    // is open, say), in pieces that cost far more memory than their bytes: gigabytes within
    // a minute. Bounded, the surplus stays with the driver, which drops it as a bridge does.
    serialPort->setReadBufferSize(kReadBufferBytes);
    if (!serialPort->open(QIODevice::ReadWrite)) {
        FtStatus status = FT_DEVICE_NOT_OPENED;
        switch (serialPort->error()) {
        case QSerialPort::PermissionError:
            m_hint = systemRefusesAccess(entry.location)
                         ? permissionHint(entry.location, entry.usbBridge)
                         : QString::fromLatin1(kBusyHint).arg(entry.location);
            break;
        case QSerialPort::OpenError:
            m_hint = QString::fromLatin1(kBusyHint).arg(entry.location);
            break;
        case QSerialPort::DeviceNotFoundError:
            m_hint = QString::fromLatin1(kGoneHint).arg(entry.location);
            status = FT_DEVICE_NOT_FOUND;
            break;
        default:
            m_hint = serialPort->errorString();
            break;
        }
        delete serialPort;
        return status;
    }
    handle = m_nextHandle++;
    m_ports.insert(handle, serialPort);
    m_named.insert(handle, entry.named);
    m_locations.insert(handle, entry.location);
    return FT_OK;
}

FtStatus SerialPortBridge::openBySerialNumber(const QByteArray &serial, FtHandle &handle)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Exactly the port listed: /dev/pts/1 is not /dev/pts/10. (The bridges' list resolves
        // names that the open call cut short.)
        for (const Entry &entry : std::as_const(m_entries)) {
            if (entry.serial == serial && !serial.isEmpty())
                return openEntry(entry, handle);
        }
        refresh();
    }
    m_hint.clear();
    return FT_DEVICE_NOT_FOUND;
}

FtStatus SerialPortBridge::openByIndex(quint32 index, FtHandle &handle)
{
    refresh();
    if (index >= static_cast<quint32>(m_entries.size()))
        return FT_DEVICE_NOT_FOUND;
    return openEntry(m_entries.at(index), handle);
}

FtStatus SerialPortBridge::close(FtHandle handle)
{
    QSerialPort *serialPort = m_ports.take(handle);
    m_named.remove(handle);
    m_locations.remove(handle);
    if (!serialPort)
        return FT_INVALID_HANDLE;
    restoreLatency(handle, serialPort);
    serialPort->close();
    delete serialPort;
    return FT_OK;
}

FtStatus SerialPortBridge::setLatencyTimer(FtHandle handle, quint8 milliseconds)
{
    QSerialPort *serialPort = port(handle);
    if (!serialPort)
        return FT_INVALID_HANDLE;
    if (milliseconds == 0)
        return FT_INVALID_PARAMETER;
#ifdef Q_OS_LINUX
    // The port's device in sysfs: /sys/class/tty/ttyUSB0/device, its driver ftdi_sio.
    const QString location = m_locations.value(handle);
    const QString name = QFileInfo(QFileInfo(location).canonicalFilePath()).fileName();
    const QString device = m_sysfs + QStringLiteral("/class/tty/") + name + QStringLiteral("/device");
    const QString driver = QFileInfo(device + QStringLiteral("/driver")).symLinkTarget();
    if (name.isEmpty() || QFileInfo(driver).fileName() != QLatin1String("ftdi_sio"))
        return FT_OK;
    LatencyChange change = m_latencyChanges.value(handle);
    serial_struct serial {};
    const int fd = int(serialPort->handle());
    if (milliseconds <= 1 && ::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        const int was = serial.flags;
        serial.flags |= ASYNC_LOW_LATENCY;
        if (was != serial.flags && ::ioctl(fd, TIOCSSERIAL, &serial) == 0 && change.serialFlags < 0)
            change.serialFlags = was;
    }
    QFile timer(device + QStringLiteral("/latency_timer"));
    if (timer.open(QIODevice::ReadOnly)) {
        const QByteArray was = timer.readAll().trimmed();
        timer.close();
        const QByteArray wanted = QByteArray::number(milliseconds);
        // Writable only where the system lets this user (often root alone): then it is exact.
        if (was != wanted && timer.open(QIODevice::WriteOnly)
            && timer.write(wanted + '\n') > 0 && timer.flush() && change.timerFile.isEmpty()) {
            change.timerFile = timer.fileName();
            change.timerWas = was;
        }
    }
    m_latencyChanges.insert(handle, change);
#endif
    return FT_OK;
}

void SerialPortBridge::restoreLatency(FtHandle handle, QSerialPort *serialPort)
{
    const LatencyChange change = m_latencyChanges.take(handle);
#ifdef Q_OS_LINUX
    serial_struct serial {};
    const int fd = int(serialPort->handle());
    if (change.serialFlags >= 0 && ::ioctl(fd, TIOCGSERIAL, &serial) == 0) {
        serial.flags = change.serialFlags;
        ::ioctl(fd, TIOCSSERIAL, &serial);
    }
    if (!change.timerFile.isEmpty()) {
        QFile timer(change.timerFile);
        if (timer.open(QIODevice::WriteOnly))
            timer.write(change.timerWas + '\n');
    }
#else
    Q_UNUSED(change);
    Q_UNUSED(serialPort);
#endif
}

FtStatus SerialPortBridge::portStatus(QSerialPort *serialPort)
{
    if (!serialPort)
        return FT_INVALID_HANDLE;
    if (serialPort->error() == QSerialPort::ResourceError || !serialPort->isOpen()) {
        m_hint = QString::fromLatin1(kGoneHint).arg(serialPort->portName());
        return FT_IO_ERROR;
    }
    return FT_OK;
}

FtStatus SerialPortBridge::queueStatus(FtHandle handle, quint32 &queued)
{
    QSerialPort *serialPort = port(handle);
    // Take in whatever the driver holds without waiting.
    if (serialPort && serialPort->isOpen())
        serialPort->waitForReadyRead(0);
    if (const FtStatus status = portStatus(serialPort); status != FT_OK)
        return status;
    queued = static_cast<quint32>(serialPort->bytesAvailable());
    if (queued == 0 && hungUp(serialPort)) {
        m_hint = QString::fromLatin1(kGoneHint).arg(serialPort->portName());
        return FT_IO_ERROR;
    }
    return FT_OK;
}

bool SerialPortBridge::hungUp(QSerialPort *serialPort)
{
#ifdef Q_OS_UNIX
    // An unplugged USB bridge, or a pseudo-terminal whose other end closed, is hung up: the
    // terminal reports it at once, while the port's own error waits for a read that fails.
    pollfd poller{int(serialPort->handle()), POLLIN, 0};
    return ::poll(&poller, 1, 0) > 0 && (poller.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(serialPort);
    return false;
#endif
}

FtStatus SerialPortBridge::read(FtHandle handle, char *buffer, quint32 count, quint32 &got)
{
    QSerialPort *serialPort = port(handle);
    got = 0;
    if (const FtStatus status = portStatus(serialPort); status != FT_OK)
        return status;
    if (count == 0)
        return FT_OK;
    const qint64 n = serialPort->read(buffer, count);
    if (n < 0)
        return FT_IO_ERROR;
    got = static_cast<quint32>(n);
    return FT_OK;
}

FtStatus SerialPortBridge::write(FtHandle handle, const char *buffer, quint32 count,
                                 quint32 &written)
{
    QSerialPort *serialPort = port(handle);
    written = 0;
    if (const FtStatus status = portStatus(serialPort); status != FT_OK)
        return status;
    const qint64 n = serialPort->write(buffer, count);
    if (n < 0)
        return FT_IO_ERROR;
    while (serialPort->bytesToWrite() > 0) {
        if (!serialPort->waitForBytesWritten(kWriteDrainMs))
            return FT_IO_ERROR;
    }
    written = static_cast<quint32>(n);
    return FT_OK;
}

void SerialPortBridge::waitForOutputToLeave(QSerialPort *serialPort)
{
#ifdef Q_OS_UNIX
    QElapsedTimer waited;
    waited.start();
    int queued = 0;
    while (::ioctl(int(serialPort->handle()), TIOCOUTQ, &queued) == 0 && queued > 0
        && waited.elapsed() < kOutputLeaveMs)
        ::usleep(1000);
#else
    Q_UNUSED(serialPort);
#endif
}

FtStatus SerialPortBridge::purge(FtHandle handle, quint32 mask)
{
    QSerialPort *serialPort = port(handle);
    if (const FtStatus status = portStatus(serialPort); status != FT_OK)
        return status;
    QSerialPort::Directions directions;
    if (mask & FT_PURGE_RX)
        directions |= QSerialPort::Input;
    if (mask & FT_PURGE_TX) {
        // Every write here waits until the driver holds its bytes, so nothing unsent of ours
        // is left to purge; what the driver holds are commands already given (the last turn
        // of a dial, then Request), and flushing them would lose them unseen. They are given a
        // short while to leave instead.
        waitForOutputToLeave(serialPort);
    }
    if (directions == QSerialPort::Directions())
        return FT_OK;
    return serialPort->clear(directions) ? FT_OK : FT_IO_ERROR;
}

FtStatus SerialPortBridge::setBaudRate(FtHandle handle, quint32 baudRate)
{
    QSerialPort *serialPort = port(handle);
    if (const FtStatus status = portStatus(serialPort); status != FT_OK)
        return status;
    return serialPort->setBaudRate(static_cast<qint32>(baudRate)) ? FT_OK : FT_INVALID_BAUD_RATE;
}

FtStatus SerialPortBridge::setDataCharacteristics(FtHandle handle, quint8 wordLength,
                                                  quint8 stopBits, quint8 parity)
{
    QSerialPort *serialPort = port(handle);
    if (const FtStatus status = portStatus(serialPort); status != FT_OK)
        return status;
    if (wordLength < 5 || wordLength > 8 || (stopBits != 0 && stopBits != 2) || parity > 4)
        return FT_INVALID_PARAMETER;
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    const bool ok = serialPort->setDataBits(static_cast<QSerialPort::DataBits>(wordLength))
        && serialPort->setStopBits(stopBits == 0 ? QSerialPort::OneStop : QSerialPort::TwoStop);
    if (!ok)
        return FT_IO_ERROR;
    if (serialPort->setParity(parities[parity]))
        return FT_OK;
    // A pseudo-terminal named on the command line (a simulated pedal) refuses parity: the line
    // goes on without it, said once. On a real bridge a line that cannot be set is an error.
    if (!m_named.value(handle) || parity == 0)
        return FT_IO_ERROR;
    serialPort->clearError();
    if (!serialPort->setParity(QSerialPort::NoParity))
        return FT_IO_ERROR;
    if (!m_toldNoParity.contains(serialPort->portName())) {
        m_toldNoParity.append(serialPort->portName());
        m_notice = QString::fromLatin1(kNoParityNotice).arg(serialPort->portName());
    }
    return FT_OK;
}

FtStatus SerialPortBridge::resetDevice(FtHandle handle)
{
    return portStatus(port(handle));
}

FtStatus SerialPortBridge::setTimeouts(FtHandle handle, quint32, quint32)
{
    // Reads never wait here, so there is nothing to time out.
    return portStatus(port(handle));
}

QString SerialPortBridge::takeNotice()
{
    return std::exchange(m_notice, QString());
}
