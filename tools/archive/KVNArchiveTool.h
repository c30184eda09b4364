#pragma once

#include "tools/archive/KVNTapeLibrary.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// kvnarchive's command line: one query ("--list", "--status" changer, "--reset" changer,
// "--clip" source "-t" tapes, "--extract" destination "-t" tape:block,...), then "--debug"
// (diagnostics in the system log) and "--stub" (the virtual library named by the environment
// variable KORVANE_VIRTUAL_TAPE_LIBRARY instead of the configured changers and drives).
struct KVNArchiveOptions {
    enum Query { None, List, Status, Reset, Clip, Extract };
    Query query = None;
    std::string value;                 // changer, source or destination
    std::vector<std::string> tapes;    // -t
    std::vector<uint64_t> blocks;      // of --extract's -t items
    bool stub = false;
    bool debug = false;
};

// 0, or 56 / 58 / 200 with the text of the failure.
KVNArchiveFailure kvnArchiveParseOptions(const std::vector<std::string>& arguments, KVNArchiveOptions& options);

// Runs one query against the library; lines go to standard output. The exit status.
int kvnArchiveRun(const KVNArchiveOptions& options, KVNTapeLibrary& library);

// The whole program: options, the backend (virtual or configured), the run.
int kvnArchiveMain(int argc, char** argv);

// Where the writer's pipeline spent its time during the last archive run in this process, in
// seconds over all its slices (the benchmark prints them; "--debug" logs them), each stage on a
// thread of its own: the reader in reads of the source and waiting for free blocks, the hasher
// hashing and writing the digest records (and the processor time its thread took for that and
// the rest of its loop; less than the hashing where other work took the processor) and waiting
// for filled blocks, the writer sending blocks to the drive and waiting for hashed ones.
struct KVNArchivePipelineTimes {
    uint64_t reads = 0;
    double reading = 0;
    double readerWaiting = 0;
    double hashing = 0;
    double hasherProcessor = 0;
    double hasherWaiting = 0;
    uint64_t blocks = 0;
    double writing = 0;
    double writerWaiting = 0;
};
KVNArchivePipelineTimes kvnArchiveLastPipelineTimes();

// How the program opens the real library; tests put a stand-in drive behind it.
using KVNRealLibraryOpener = std::function<KVNArchiveFailure(std::unique_ptr<KVNTapeLibrary>&)>;
void kvnArchiveSetRealLibraryOpener(KVNRealLibraryOpener opener);
