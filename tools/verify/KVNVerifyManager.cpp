/*
 * Turns the command line into one verification run. Flags set switches wherever they stand, the
 * first other argument becomes the input path and the second the hash string, and the controller
 * factory gets them together. The status is 100 for fewer than two arguments, 102 for a missing
 * path or a third plain argument, and otherwise 0.
 */
#include "tools/verify/KVNVerifyManager.h"

#include "tools/verify/KVNPrintManager.h"

#include <cstdlib>
#include <cstring>

int KVNVerifyManager::run(int argc, char** argv)
{
    KVNPrintManager& printer = KVNPrintManager::shared();
    // argc counts the program name too, so a single argument gives 2 - 1 = 1 and ends here.
    if (argc - 1 < 2) {
        printer.printToolHeader();
        printer.printUsage();
        return 100;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-v") {
            printer.setPrintType(1);
        } else if (argument == "-vv") {
            printer.setPrintType(2);
        } else if (argument == "-s") {
            mIsSequence = true;
        } else if (argument == "-e") {
            mCheckForExistence = true;
        } else if (argument == "-c") {
            mCreateHashValue = true;
        } else if (argument == "-h") {
            mHashFileGiven = true;
        } else if (!mInPath) {
            mInPath = argument;
        } else if (!mHashString) {
            mHashString = argument;
        } else {
            printer.printTooManyArguments();
            return 102;
        }
    }
    if (!mInPath) {
        printer.printWrongArguments();
        return 102;
    }
    mVerifyController = KVNVerifyControllerFactory::controller(*mInPath, mHashString, mIsSequence,
                                                               mCheckForExistence, mHashFileGiven, mCreateHashValue);
    mVerifyController->performVerify();
    return 0;
}
