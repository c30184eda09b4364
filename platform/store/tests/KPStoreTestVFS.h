#pragma once

#include <QString>

// A thin SQLite VFS over the default one, installed as the default for the test program, that
// lets a test fault one store's files:
// - the program kills itself (SIGKILL) right after the N-th write, sync, truncation or
//   deletion of a file once armed, as a crash in the middle of a save would leave them;
// - writes to files under a path fail as on a full disk;
// - files under a path open read-only, as on a read-only volume (root writes anything else).
// Paths are prefixes of the files SQLite opens ("<store>" covers "<store>-journal").
struct KPStoreTestVFS
{
    static void install();
    // Kill after the n-th file change from now on (0: never). Syncs do not reach the disk
    // while armed (a killed process loses nothing the kernel holds).
    static void armCrash(int n);
    // Syncs return at once without reaching the disk (for programs that will be killed).
    static void skipSyncs(bool skip);
    static void setFullDisk(const QString& pathPrefix);
    static void setReadOnly(const QString& pathPrefix);
    static void reset();
};
