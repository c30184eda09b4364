// Xandorack, the application.
#include "app/shell/KXApplicationShell.h"
#include "decoders/arriraw/rendering/KRArriRawFrameSource.h"
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"
#include "decoders/mxf/rendering/KRC300FrameSource.h"
#include "reports/print/KXReportPrintSetup.h"
#include "shared/media/KXCinemaDNGHeaderReader.h"

int main(int argc, char** argv)
{
    // Before the application object: the report printing's HTML engine reads these at its start.
    KXReportPrintSetup::prepareProcess();
    kvRegisterCinemaDNGFrameSource();
    kvRegisterArriRawFrameSource();
    kvRegisterC300FrameSource();
    kxRegisterCinemaDNGHeaderReader();
    return KXApplicationShell::run(argc, argv);
}
