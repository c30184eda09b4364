// Xandorack, the application.
#include "app/shell/KXApplicationShell.h"
#include "reports/print/KXReportPrintSetup.h"

int main(int argc, char** argv)
{
    // Before the application object: the report printing's HTML engine reads these at its start.
    KXReportPrintSetup::prepareProcess();
    return KXApplicationShell::run(argc, argv);
}
