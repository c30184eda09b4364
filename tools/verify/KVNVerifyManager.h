#pragma once

#include "tools/verify/KVNVerifyControllers.h"

// Reads kvnverify's arguments, picks the controller of the mode and runs it; returns the status.
class KVNVerifyManager {
public:
    int run(int argc, char** argv);

private:
    std::optional<std::string> mInPath;
    std::optional<std::string> mHashString;
    bool mIsSequence = false;
    bool mCheckForExistence = false;
    bool mHashFileGiven = false;
    bool mCreateHashValue = false;
    std::unique_ptr<KVNVerifyController> mVerifyController;
};
