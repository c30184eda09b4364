#pragma once

#include <string>

// An error value of the tools: domain ("kvncopy" or "kvnverify"), code and description.
struct KVNError {
    std::string domain;
    int code = 0;
    std::string description;
};
