/*
 * Asks the dynamic loader which file is mapped at the address and answers that file's folder with
 * symbolic links resolved.
 */
#include "utilities/colour/KULibraryPath.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

QString kuLibraryFolderContaining(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    const QString library = QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
    return library.isEmpty() ? QString() : QFileInfo(library).absolutePath();
}
