#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Facts about the computer the tools run on. The tools themselves only write the computer name
// into hash-list headers; the rest describes the machine for callers that want it.
class QNSystemInformation {
public:
    using Value = std::variant<std::string, int64_t>;

    // In the order MachineType, HumanMachineType, ProcessorType, ProcessorClockSpeed,
    // ProcessorClockSpeedInMHz, CountProcessors, ComputerName, ComputerSerialNumber,
    // OperatingSystem, SystemVersion; every query run afresh.
    static std::vector<std::pair<std::string, Value>> miniSystemProfile();

    static std::string machineType();
    static const std::map<std::string, std::string>& translationDictionary();
    static std::string humanMachineType();
    static std::string humanMachineTypeFor(const std::string& machineType);
    static int64_t processorClockSpeed();
    static int64_t processorClockSpeedInMHz();
    static int32_t countProcessors();
    static bool isPowerPC();
    static bool isG3();
    static bool isG4();
    static bool isG5();
    static std::string powerPCTypeString();
    // The pretty host name, else the host name, else "unknown-hostname".
    static std::string computerName();
    static std::string computerSerialNumber();
    static std::string operatingSystemString();
    static std::string systemVersionString();
};

// The installed physical memory in bytes; 0 when it cannot be read.
uint64_t QNPhysicalMemorySize();
