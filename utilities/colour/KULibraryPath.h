#pragma once

#include <QString>

// The folder of the shared library (or program) that holds the code or data at the address, by
// its real path whatever the working directory; empty when the loader does not know it.
QString kuLibraryFolderContaining(const void* address);
