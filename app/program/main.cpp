// Xandorack, the application.
#include "app/shell/KXApplicationShell.h"
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"

int main(int argc, char** argv)
{
    kvRegisterCinemaDNGFrameSource();
    return KXApplicationShell::run(argc, argv);
}
