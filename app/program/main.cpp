// Xandorack, the application.
#include "app/shell/KXApplicationShell.h"

int main(int argc, char** argv)
{
    return KXApplicationShell::run(argc, argv);
}
