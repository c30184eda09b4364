/*
 * Collects facts about the machine from sysfs, /proc, files in /etc and the calls uname,
 * gethostname and sysconf. miniSystemProfile asks the single getters and returns their answers as
 * name and value pairs in a fixed order. Apart from the constant translation table nothing is
 * cached, so each call reads the sources again. Sources that cannot be read lead to a fallback
 * text, an empty string or 0 rather than an exception.
 */
#include "tools/common/QNSystemInformation.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The first line of a file; none when it cannot be opened.
bool readFirstLine(const char* path, std::string& line)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // An empty file sets the end and fail bits but not the bad bit, so it still counts as read and
    // yields an empty line; callers check for that.
    std::getline(in, line);
    line = trimmed(line);
    return !in.bad();
}

std::string unquoted(const std::string& value)
{
    // Two characters are required so that a lone quote is not taken as both the opening and the
    // closing one. Escapes inside the quotes stay as written.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string prettyHostName()
{
    std::ifstream in("/etc/machine-info");
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        // rfind with position 0 tests only the start of the line, and 16 is the length of the key
        // with its equals sign. The first match wins.
        if (line.rfind("PRETTY_HOSTNAME=", 0) == 0)
            return trimmed(unquoted(line.substr(16)));
    }
    return {};
}

} // namespace

std::vector<std::pair<std::string, QNSystemInformation::Value>> QNSystemInformation::miniSystemProfile()
{
    return {
        {"MachineType", machineType()},
        {"HumanMachineType", humanMachineType()},
        {"ProcessorType", powerPCTypeString()},
        {"ProcessorClockSpeed", processorClockSpeed()},
        {"ProcessorClockSpeedInMHz", processorClockSpeedInMHz()},
        {"CountProcessors", static_cast<int64_t>(countProcessors())},
        {"ComputerName", computerName()},
        {"ComputerSerialNumber", computerSerialNumber()},
        {"OperatingSystem", operatingSystemString()},
        {"SystemVersion", systemVersionString()},
    };
}

std::string QNSystemInformation::machineType()
{
    std::string name;
    // An empty product name is treated like an unreadable one. The fallback text contains no key
    // of the translation table, so humanMachineType passes it on unchanged.
    if (readFirstLine("/sys/class/dmi/id/product_name", name) && !name.empty())
        return name;
    return "machineType: machine name cannot be determined";
}

const std::map<std::string, std::string>& QNSystemInformation::translationDictionary()
{
    // The map's sorted order is part of the lookup: humanMachineTypeFor relies on "PowerBook"
    // coming before "PowerBook5,4". The table is built once, on first use.
    static const std::map<std::string, std::string> table = {
        {"MacBook", "MacBook - unknown model"},
        {"MacBookPro", "MacBook Pro - unknown model"},
        {"Macmini", "Mac mini Intel - unknown model"},
        {"RackMac", "XServe - unknown model"},
        {"PowerMac", "PowerMac - unknown model"},
        {"PowerBook", "PowerBook or iBook - unknown model"},
        {"iMac", "iMac (first generation) - unknown model"},
        {"AAPL", "Yikes! Old machine - unknown model"},
        {"AAPL,8500", "PowerMac 8500/8600"},
        {"AAPL,9500", "PowerMac 9500/9600"},
        {"AAPL,7200", "PowerMac 7200"},
        {"AAPL,7300", "PowerMac 7200/7300"},
        {"AAPL,7500", "PowerMac 7500"},
        {"AAPL,ShinerESB", "Network Server"},
        {"AAPL,e407", "Alchemy"},
        {"AAPL,e411", "Gazelle"},
        {"AAPL,3400/2400", "PowerBook 3400"},
        {"AAPL,3500", "PowerBook 3500"},
        {"AAPL,Gossamer", "PowerMac G3 (Gossamer)"},
        {"AAPL,PowerMac G3", "PowerMac G3 (Silk)"},
        {"AAPL,PowerBook1998", "PowerBook G3 (Wallstreet)"},
        {"iMac,1", "iMac (first generation)"},
        {"PowerBook1,1", "PowerBook G3 (Lombard)"},
        {"PowerBook2,1", "iBook (first generation)"},
        {"PowerBook2,2", "iBook FireWire"},
        {"PowerBook3,1", "PowerBook G3 (Pismo)"},
        {"PowerBook3,2", "PowerBook G4 Titanium"},
        {"PowerBook3,3", "PowerBook G4 Titanium Gigabit Ethernet"},
        {"PowerBook3,4", "PowerBook G4 Titanium DVI"},
        {"PowerBook3,5", "PowerBook G4 Titanium 1GHz"},
        {"PowerBook4,1", "iBook G3"},
        {"PowerBook4,2", "iBook G3 16-inch"},
        {"PowerBook4,3", "iBook G3 Opaque"},
        {"PowerBook4,4", "iBook G3 Opaque 16-inch"},
        {"PowerBook5,1", "PowerBook G4 17-inch"},
        {"PowerBook5,2", "PowerBook G4 15-inch FW 800"},
        {"PowerBook5,3", "PowerBook G4 17-inch 1.33GHz"},
        {"PowerBook5,4", "PowerBook G4 15-inch 1.5/1.33GHz"},
        {"PowerBook5,5", "PowerBook G4 17-inch 1.5GHz"},
        {"PowerBook5,6", "PowerBook G4 15-inch 1.67/1.5GHz"},
        {"PowerBook5,7", "PowerBook G4 17-inch 1.67GHz"},
        {"PowerBook5,8", "PowerBook G4 15-inch Double-Layer SD"},
        {"PowerBook5,9", "PowerBook G4 17-inch Double-Layer SD"},
        {"PowerBook6,1", "PowerBook G4 12-inch"},
        {"PowerBook6,2", "PowerBook G4 12-inch DVI"},
        {"PowerBook6,3", "iBook G4"},
        {"PowerBook6,4", "PowerBook G4 12-inch 1.33GHz"},
        {"PowerBook6,5", "iBook G4 Early-Late 2004"},
        {"PowerBook6,7", "iBook G4 Mid 2005"},
        {"PowerBook6,8", "PowerBook G4 12-inch 1.5GHz"},
        {"PowerMac1,1", "PowerMac G3 Blue and White"},
        {"PowerMac1,2", "PowerMac G4 PCI Graphics"},
        {"PowerMac2,1", "iMac FireWire"},
        {"PowerMac2,2", "iMac FireWire (Summer 2000)"},
        {"PowerMac3,1", "PowerMac G4 AGP Graphics"},
        {"PowerMac3,2", "PowerMac G4 AGP Graphics"},
        {"PowerMac3,3", "PowerMac G4 AGP Graphics"},
        {"PowerMac3,4", "PowerMac G4 QuickSilver"},
        {"PowerMac3,5", "PowerMac G4 QuickSilver"},
        {"PowerMac3,6", "PowerMac G4 Mirrored Drive Doors"},
        {"PowerMac4,1", "iMac (Early/Summer 2001)"},
        {"PowerMac4,2", "iMac G4 Flat Panel"},
        {"PowerMac4,4", "eMac"},
        {"PowerMac4,5", "iMac G4 17-inch Flat Panel"},
        {"PowerMac5,1", "PowerMac G4 Cube"},
        {"PowerMac5,2", "PowerMac G4 Cube"},
        {"PowerMac6,1", "iMac G4 USB 2.0"},
        {"PowerMac7,2", "PowerMac G5"},
        {"PowerMac7,3", "PowerMac G5"},
        {"PowerMac8,1", "iMac G5"},
        {"PowerMac8,2", "iMac G5 Ambient Light Sensor"},
        {"PowerMac9,1", "PowerMac G5 (Late 2004)"},
        {"PowerMac10,1", "Mac mini G4"},
        {"RackMac1,1", "XServe"},
        {"RackMac1,2", "XServe (slot-loading, Xserve G4)"},
        {"RackMac3,1", "XServe G5"},
        {"iMac4,1", "iMac Intel Core Duo"},
        {"iMac4,2", "iMac Intel Core Duo 17-inch"},
        {"Macmini1,1", "Mac mini Intel Core"},
        {"MacPro1,1", "Mac Pro"},
        {"MacBook1,1", "MacBook"},
        {"MacBookPro1,1", "MacBook Pro 15-inch"},
        {"MacBookPro1,2", "MacBook Pro 17-inch"},
    };
    return table;
}

std::string QNSystemInformation::humanMachineTypeFor(const std::string& type)
{
    // Family keys sort before the keys that extend them, so the most specific match comes last.
    std::string name;
    bool found = false;
    for (const auto& [key, displayName] : translationDictionary()) {
        // Keys match anywhere in the text and with exact case. "MacBookPro1,1" matches "MacBook",
        // "MacBookPro" and "MacBookPro1,1" in turn and ends as "MacBook Pro 15-inch";
        // "MacBookPro9,1" stops at the family entry, "MacBook Pro - unknown model".
        if (type.find(key) != std::string::npos) {
            name = displayName;
            found = true;
        }
    }
    // A name without any matching key comes back unchanged.
    return found ? name : type;
}

std::string QNSystemInformation::humanMachineType()
{
    return humanMachineTypeFor(machineType());
}

int64_t QNSystemInformation::processorClockSpeed()
{
    std::string line;
    // cpufreq gives the maximum in kHz, so 3600000 becomes 3600000000 Hz.
    if (readFirstLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", line) && !line.empty())
        return std::strtoll(line.c_str(), nullptr, 10) * 1000;
    std::ifstream in("/proc/cpuinfo");
    while (std::getline(in, line)) {
        // Without cpufreq the first "cpu MHz" line is used: the text after the colon, say
        // 2400.000, is multiplied to 2400000000 Hz. This can be the momentary speed rather than
        // the maximum.
        if (line.rfind("cpu MHz", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                return static_cast<int64_t>(std::strtod(line.c_str() + colon + 1, nullptr) * 1000000.0);
        }
    }
    // Zero stands for an unknown speed, and processorClockSpeedInMHz passes it on as 0.
    return 0;
}

int64_t QNSystemInformation::processorClockSpeedInMHz()
{
    // Integer division drops the fraction, so 2399999000 Hz gives 2399.
    return processorClockSpeed() / 1000000;
}

int32_t QNSystemInformation::countProcessors()
{
    // Counts the configured processors, which can include ones that are offline; sysconf's -1 for
    // a failure becomes 0.
    const long count = sysconf(_SC_NPROCESSORS_CONF);
    return count > 0 ? static_cast<int32_t>(count) : 0;
}

bool QNSystemInformation::isPowerPC()
{
#if defined(__powerpc__) || defined(__ppc__)
    // Decided by the target the code is compiled for, not by looking at the processor at run time.
    return true;
#else
    return false;
#endif
}

// The processor generations are told apart only on PowerPC, which this build never runs on.
bool QNSystemInformation::isG3()
{
    return false;
}

bool QNSystemInformation::isG4()
{
    return false;
}

bool QNSystemInformation::isG5()
{
    return false;
}

std::string QNSystemInformation::powerPCTypeString()
{
    if (isG3())
        return "G3";
    if (isG4())
        return "G4";
    if (isG5())
        return "G5";
    // Asked last, because it holds for a PowerPC of any generation; the generation checks have to
    // come first to give a more precise answer.
    if (isPowerPC())
        return "PowerPC pre-G3";
    return "Non-PowerPC";
}

std::string QNSystemInformation::computerName()
{
    // The descriptive name from /etc/machine-info goes before the network host name, and a missing
    // file or an empty value falls through to gethostname.
    const std::string pretty = prettyHostName();
    if (!pretty.empty())
        return pretty;
    char host[256] = {};
    // One byte less than the zeroed array is offered, so the text ends with a zero even if a long
    // name is cut without one.
    if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0')
        return host;
    return "unknown-hostname";
}

std::string QNSystemInformation::computerSerialNumber()
{
    const char* path = "/sys/class/dmi/id/product_serial";
    // Existence is tested apart from opening, which keeps two cases distinct: "null" when the
    // system has no such entry, and an empty string when the entry exists but cannot be opened, as
    // is common without root rights.
    if (access(path, F_OK) != 0)
        return "null";
    std::ifstream in(path);
    if (!in)
        return "";
    std::string serial;
    std::getline(in, serial);
    return trimmed(serial);
}

std::string QNSystemInformation::operatingSystemString()
{
    struct utsname name;
    // The returned string is built from name.sysname before the local structure goes away; on
    // Linux it is "Linux".
    return uname(&name) == 0 ? name.sysname : "";
}

std::string QNSystemInformation::systemVersionString()
{
    std::ifstream in("/etc/os-release");
    std::string line, pretty;
    while (std::getline(in, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0)
            pretty = unquoted(trimmed(line.substr(12)));
    struct utsname name;
    const std::string kernel = uname(&name) == 0 ? std::string("Kernel ") + name.release : std::string();
    if (pretty.empty())
        return kernel;
    // Both parts give a text such as "Name 1 (Kernel 6.1.0)"; with one part missing the other
    // stands alone, and with both missing the result is empty.
    return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
}

uint64_t QNPhysicalMemorySize()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which must be caught before the casts would turn it into a
    // huge unsigned number.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened before multiplying, because a 32-bit long would overflow: 2097152
    // pages of 4096 bytes are already 8589934592 bytes.
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}
