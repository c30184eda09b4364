/*
 * Gets file data out to the device and out of the page cache, per descriptor or for a whole file
 * system at once.
 */
#include "tools/common/KVNCacheControl.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace KVNCacheControl {

// DONTNEED leaves dirty pages cached, so the write-back has to finish first.
void dropCachedPages(int fd)
{
    (void)sync_file_range(fd, 0, 0,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    (void)posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool flushToDevice(int fd, int* error)
{
    if (fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP)
        return true;
    if (error)
        *error = errno;
    return false;
}

bool flushFileSystem(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool ok = syncfs(fd) == 0;
    close(fd);
    return ok;
}

} // namespace KVNCacheControl
