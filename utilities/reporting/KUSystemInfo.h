#pragma once

#include <QString>
#include <atomic>
#include <optional>

// Which release of the operating system the program runs on, as a small code. The codes name
// releases of the platform the suite came from; no Linux release matches one, so Linux answers
// 3000, the code for every later release.
class KUSystemInfo
{
public:
    static KUSystemInfo& sharedInfo();
    // Read once, on the first call.
    qint32 osVersion();
    // The code of a product version text (3000 when none of the known prefixes matches).
    static qint32 versionCodeForProductVersion(const std::optional<QString>& productVersion);
    // "NAME VERSION_ID" of /etc/os-release (or the file named by KORVANE_OS_RELEASE), read afresh.
    static std::optional<QString> productVersion();

    KUSystemInfo(const KUSystemInfo&) = delete;
    KUSystemInfo& operator=(const KUSystemInfo&) = delete;

private:
    KUSystemInfo() = default;
    std::atomic<qint32> mOsVersion{0};
};
