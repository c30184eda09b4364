/*
 * Runs a private system bus with a dbusmock UDisks2 on it, for tests of unmounting and ejecting.
 * start() launches the daemon, publishes its address in DBUS_SYSTEM_BUS_ADDRESS, starts the mock
 * service, waits until it answers and then fills it with three drives. calls() asks the mock
 * afterwards which methods were called on given objects. The destructor stops both processes and
 * puts the former address back, so code under test has to connect to the bus between start() and
 * the end of the object.
 */
#include "platform/desktop/tests/KPUDisksMock.h"

#include "platform/core/KPFolders.h"
#include "platform/core/tests/main/KorvaneTestWait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// A bus of its own: only a UNIX socket in the test's folder, everyone allowed.
const char* const kKPBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Adds three drives with a block device each. CARD can be ejected and powered off, DISK only
// powered off, and BUSY answers Unmount with UDisks2's DeviceBusy error. UDisks2 gives mount
// points as byte arrays ending in a zero byte, so point() sends "/media/dit/CARD" as its bytes and
// a 0. The closing "ready" tells start() that the script got to its end.
const char* const kKPUDisksSetUp = R"py(
import dbus, sys
bus = dbus.bus.BusConnection(sys.argv[1])
base = '/org/freedesktop/UDisks2'
def mock(path):
    return dbus.Interface(bus.get_object('org.freedesktop.UDisks2', path), 'org.freedesktop.DBus.Mock')
def point(path):
    return dbus.Array([dbus.Byte(b) for b in path.encode() + b'\0'], signature='y')
root = mock(base)
busy = "raise dbus.exceptions.DBusException('Error unmounting /dev/sdc1: target is busy', name='org.freedesktop.UDisks2.Error.DeviceBusy')"
for name, ejectable, power, unmount in (('CARD', True, True, ''), ('DISK', False, True, ''), ('BUSY', False, True, busy)):
    drive = base + '/drives/' + name
    block = base + '/block_devices/' + name
    root.AddObject(drive, 'org.freedesktop.UDisks2.Drive',
                   {'Ejectable': dbus.Boolean(ejectable), 'CanPowerOff': dbus.Boolean(power)},
                   [('Eject', 'a{sv}', '', ''), ('PowerOff', 'a{sv}', '', '')])
    root.AddObject(block, 'org.freedesktop.UDisks2.Block', {'Drive': dbus.ObjectPath(drive)}, [])
    mock(block).AddProperties('org.freedesktop.UDisks2.Filesystem',
                              {'MountPoints': dbus.Array([point('/media/dit/' + name)], signature='ay')})
    mock(block).AddMethod('org.freedesktop.UDisks2.Filesystem', 'Unmount', 'a{sv}', '', unmount)
print('ready')
)py";

// argv[1] is the bus address and the rest are object paths. Prints one line per recorded call,
// such as "/org/freedesktop/UDisks2/drives/CARD Eject", grouped by path in the order given, so the
// lines do not show the order of calls between objects.
const char* const kKPUDisksCalls = R"py(
import dbus, sys
bus = dbus.bus.BusConnection(sys.argv[1])
for path in sys.argv[2:]:
    mock = dbus.Interface(bus.get_object('org.freedesktop.UDisks2', path), 'org.freedesktop.DBus.Mock')
    for call in mock.GetCalls():
        print(path, call[1])
)py";

// The Python that has dbusmock: the system's (Debian installs python3-dbusmock there) before
// one found first on the path.
QString kpDBusMockPython()
{
    // An interpreter that cannot be started gives a negative result and is passed over like one
    // that lacks the modules.
    for (const QString& candidate : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")})
        if (QProcess::execute(candidate, {QStringLiteral("-c"), QStringLiteral("import dbusmock, dbus")}) == 0)
            return candidate;
    return {};
}

// Asks the process to end, kills it after 3 seconds without an answer, and waits again so that it
// is collected. Does nothing for a process that never started.
void kpStop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}

} // namespace

KPUDisksMock::KPUDisksMock() : mPython(kpDBusMockPython())
{
    // qgetenv gives an empty value both for an unset variable and for one set to nothing; the flag
    // keeps the two apart for the destructor.
    mHadPreviousAddress = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    mPreviousAddress = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

KPUDisksMock::~KPUDisksMock()
{
    // The mock goes first, while its bus is still there.
    kpStop(mMock);
    kpStop(mDaemon);
    if (mHadPreviousAddress)
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", mPreviousAddress);
    else
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!mFolder.isEmpty())
        QDir(mFolder).removeRecursively();
}

QString KPUDisksMock::missingTool() const
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon is not installed");
    if (mPython.isEmpty())
        return QStringLiteral("python3-dbusmock is not installed");
    return {};
}

// Runs the script with the bus address as argv[1] and returns its standard output; ok, where
// given, tells whether Python ended normally with status 0.
QString KPUDisksMock::runScript(const QString& script, bool* ok) const
{
    QProcess query;
    query.start(mPython, QStringList{QStringLiteral("-c"), script, mAddress});
    query.waitForFinished(20000);
    if (ok)
        *ok = query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0;
    return QString::fromUtf8(query.readAllStandardOutput());
}

bool KPUDisksMock::start()
{
    mFolder = KPFolders::makeTemporaryFolder(QStringLiteral("udisks-bus"));
    QFile config(mFolder + QStringLiteral("/bus.conf"));
    // The folder is checked before the file is opened: with an empty folder the path would be
    // "/bus.conf", at the root of the file system.
    if (mFolder.isEmpty() || !config.open(QIODevice::WriteOnly))
        return false;
    config.write(QString::fromLatin1(kKPBusConfig).arg(mFolder).toUtf8());
    config.close();
    mDaemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                  QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!mDaemon.waitForStarted(5000))
        return false;
    // Waits for a whole line, since the daemon prints its address only once it is listening.
    korvaneEventually([&] { return mDaemon.canReadLine() || mDaemon.waitForReadyRead(100); }, std::chrono::seconds(5));
    mAddress = QString::fromUtf8(mDaemon.readLine()).trimmed();
    if (mAddress.isEmpty())
        return false;
    // For the code under test, which runs in this process and looks the system bus up through this
    // variable.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", mAddress.toUtf8());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), mAddress);
    mMock.setProcessEnvironment(environment);
    // With --is-object-manager the root object lists the objects added under it, which is how
    // UDisks2 clients find drives and block devices.
    mMock.start(mPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                          QStringLiteral("--is-object-manager"), QStringLiteral("org.freedesktop.UDisks2"),
                          QStringLiteral("/org/freedesktop/UDisks2"), QStringLiteral("org.freedesktop.UDisks2.Manager")});
    if (!mMock.waitForStarted(5000))
        return false;
    // The service is up once a call on it answers.
    bool ready = false;
    // Each attempt is a new Python process; it fails until the service has claimed its name on the
    // bus.
    korvaneEventually(
        [&] {
            bool ok = false;
            runScript(QStringLiteral("import dbus, sys\n"
                                     "bus = dbus.bus.BusConnection(sys.argv[1])\n"
                                     "dbus.Interface(bus.get_object('org.freedesktop.UDisks2', '/org/freedesktop/UDisks2'),"
                                     " 'org.freedesktop.DBus.Mock').GetCalls()\n"),
                      &ok);
            ready = ok;
            return ok;
        },
        std::chrono::seconds(15));
    if (!ready)
        return false;
    bool ok = false;
    // Both conditions count: "ready" was printed and Python left with status 0. runScript sets ok
    // before the right-hand side reads it.
    return runScript(QString::fromUtf8(kKPUDisksSetUp), &ok).contains(QLatin1String("ready")) && ok;
}

QStringList KPUDisksMock::calls(const QStringList& objectPaths) const
{
    QProcess query;
    query.start(mPython, QStringList{QStringLiteral("-c"), QString::fromUtf8(kKPUDisksCalls), mAddress} + objectPaths);
    query.waitForFinished(20000);
    return QString::fromUtf8(query.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
