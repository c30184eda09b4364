#pragma once

#include "tools/copy/tests/KVNToolFixture.h"

#include <map>
#include <string>
#include <vector>

// A virtual tape library in the test's folder: slots of one or more changers, tapes with their
// capacities; kvnarchive runs against it with "--stub".
struct KVNVirtualSlotSpec {
    std::string name;
    std::string tape;
    std::string home;
};

struct KVNVirtualChangerSpec {
    std::string identifier;
    std::string name;
    std::vector<KVNVirtualSlotSpec> slotSpecs;
};

class KVNArchiveFixture : public KVNToolFixture {
protected:
    void writeLibrary(const std::vector<KVNVirtualChangerSpec>& changers,
                      const std::map<std::string, unsigned long long>& capacities);
    // One changer "changer0": Drive0, MailSlot0, then Slot1... holding the tapes in order.
    void writeSimpleLibrary(const std::map<std::string, unsigned long long>& capacities);
    KVNToolResult archive(std::vector<std::string> arguments, KVNToolLimits limits = {}) const;
    std::string libraryPath() const { return path("library"); }
    // Runs a program of the system (bsdtar, tar, cmp) and answers its exit status.
    static int system(const std::string& command);
};

// Status lines such as "Drive0:Ready:A00001L5" from a recorded mtx(1) status output.
std::vector<std::string> kvnMtxStatusLines(const std::string& output);
