// Xandorack, the application.
#include "app/shell/KXApplicationShell.h"
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"
#include "shared/media/KXCinemaDNGHeaderReader.h"

int main(int argc, char** argv)
{
    kvRegisterCinemaDNGFrameSource();
    kxRegisterCinemaDNGHeaderReader();
    return KXApplicationShell::run(argc, argv);
}
