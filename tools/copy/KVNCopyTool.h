#pragma once

// The run of kvncopy: arguments, copies, verification and hash lists; returns the exit status.
int kvnCopyMain(int argc, char** argv);
