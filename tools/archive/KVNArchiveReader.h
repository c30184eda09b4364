#pragma once

#include "tools/archive/KVNArchiveTool.h"

// The "--extract" run: the slices at the listed tapes' blocks, in order, restored into the
// destination folder; each file is read back from the disk and its SHA-1 compared with the
// archived one before it takes its name. The exit status.
int archiveExtract(const KVNArchiveOptions& options, KVNTapeLibrary& library);
