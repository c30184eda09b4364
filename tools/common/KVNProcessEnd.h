#pragma once

// The one way a tool ends while other threads of it may still run (a copy, digest or verify
// thread): the status lines are already printed, and no destructor or exit handler may run under
// the live threads, so the process ends at once with the status.
[[noreturn]] void kvnEndProcess(int status);
