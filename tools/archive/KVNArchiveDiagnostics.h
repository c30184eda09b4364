#pragma once

#include "tools/archive/KVNTapeLibrary.h"

#include <chrono>
#include <string>

// What every part of kvnarchive reports: the "ERROR: " line of a failure, and with "--debug" the
// diagnostics in the system log (the job engine reads standard output and error as one stream).
void archiveSetDebug(bool debug);
void archiveDebugLine(const std::string& text);
// Prints the failure's line; its exit status.
int archiveFail(const KVNArchiveFailure& failure);

double archiveSecondsSince(std::chrono::steady_clock::time_point start);
// The processor time the calling thread has taken so far.
double archiveThreadProcessorSeconds();
