#pragma once

#include "tools/archive/KVNArchiveTool.h"

// The "--clip" run: the source's files (one file, or the frames of a sequence) go to the listed
// tapes in turn, one slice per tape, each slice a pax archive in one tape file; a file that does
// not fit is split at the slice's end. The exit status.
int archiveClip(const KVNArchiveOptions& options, KVNTapeLibrary& library);
