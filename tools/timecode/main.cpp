/*
 * Starts the application by its delegate's class name, which must match the class registered with
 * KP_REGISTER_CLASS.
 */
#include "utilities/ipc/KUApplication.h"

int main(int argc, char** argv)
{
    return KURunApplicationWithDelegateClass(QStringLiteral("KVApplicationController"), argc, argv);
}
