#pragma once

#include <QByteArray>

// The process set-up that the report printing's HTML engine needs, made before the application
// object: shared OpenGL contexts, and the engine's Chromium flags with "--no-sandbox" added only
// when the process runs as root (where the engine's sandbox cannot start); a normal user keeps
// the sandbox. Also installs the print controller for the report generators. The program's start
// and the test programs of the report printing call it.
namespace KXReportPrintSetup {
void prepareProcess();
// The flags as prepareProcess sets them from the present ones, for a process of that user.
QByteArray chromiumFlags(const QByteArray& present, bool runsAsRoot);
} // namespace KXReportPrintSetup
