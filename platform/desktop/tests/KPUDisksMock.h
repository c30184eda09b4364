#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A private bus (dbus-daemon with a configuration of its own) standing in for the system bus,
// with python3-dbusmock serving org.freedesktop.UDisks2 as an object manager, and three disks:
// "CARD" at /media/dit/CARD on an ejectable drive, "DISK" at /media/dit/DISK on a drive that
// only powers off, and "BUSY" at /media/dit/BUSY whose unmount fails with DeviceBusy.
// DBUS_SYSTEM_BUS_ADDRESS points at the bus while the object lives.
class KPUDisksMock
{
public:
    KPUDisksMock();
    ~KPUDisksMock();
    KPUDisksMock(const KPUDisksMock&) = delete;
    KPUDisksMock& operator=(const KPUDisksMock&) = delete;

    // Empty when the machine has what the mock needs, else why not.
    QString missingTool() const;
    // Starts the bus and the service and builds the objects; false when one step failed.
    bool start();
    // The calls the objects received, "<object path> <method>" each, in order per object.
    QStringList calls(const QStringList& objectPaths) const;
    QString address() const { return mAddress; }

private:
    QString runScript(const QString& script, bool* ok = nullptr) const;
    QString mPython;
    QString mFolder;
    QProcess mDaemon;
    QProcess mMock;
    QString mAddress;
    QByteArray mPreviousAddress;
    bool mHadPreviousAddress = false;
};
