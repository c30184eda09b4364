#pragma once

#include "tools/archive/KVNTapeLibrary.h"

#include <QString>
#include <QStringList>
#include <memory>

// One element of "mtx status": a drive (Data Transfer Element), a storage slot or an
// import/export slot, with the name kvnarchive gives it ("Drive0", "Slot3", "MailSlot0").
struct KVNMtxElement {
    enum Kind { Drive, Storage, MailSlot };
    Kind kind = Storage;
    int number = 0;       // mtx's element number
    std::string name;
    bool full = false;
    std::string label;    // VolumeTag
    int homeSlot = -1;    // a drive's "(Storage Element N Loaded)"
};

std::vector<KVNMtxElement> kvnParseMtxStatus(const QString& output);

// The thin seam to the st driver: open, ioctl, read, write, close of a tape device.
class KVNTapeDeviceIO {
public:
    virtual ~KVNTapeDeviceIO() = default;
    virtual int open(const char* path, int flags);
    virtual int ioctl(int fd, unsigned long request, void* argument);
    virtual long read(int fd, void* buffer, size_t length);
    virtual long write(int fd, const void* buffer, size_t length);
    virtual int close(int fd);
};

struct KVNRealChangerConfiguration {
    std::string identifier;
    std::string name;
    std::string device;               // /dev/sgN
    std::vector<std::string> drives;  // /dev/nstN, by data transfer element number
};

// The changers and drives of the tool's user defaults ("changers": identifier, name, device,
// drives), driven through mtx(1), mt(1) and the st driver. 52 when none is configured.
KVNArchiveFailure kvnOpenConfiguredTapeLibrary(std::unique_ptr<KVNTapeLibrary>& library);
std::unique_ptr<KVNTapeLibrary> kvnMakeRealTapeLibrary(std::vector<KVNRealChangerConfiguration> changers,
                                                       std::shared_ptr<KVNTapeDeviceIO> io);
// The native capacity of an LTO tape by the generation its label ends with ("L1" to "L8"); 0 else.
uint64_t kvnNominalTapeCapacity(const std::string& label);
