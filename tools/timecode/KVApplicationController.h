#pragma once

#include "utilities/ipc/KUApplication.h"

class KPError;

// kvntimecode: adds a timecode track to a QuickTime movie from a frame rate, a drop-frame flag,
// a start frame and an optional reel name, in place. Prints "ERROR: <reason>" and exits with
// the error's code on failure (code 12 followed by an empty line and the usage); with -v the
// success line.
class KVApplicationController : public KUApplicationDelegate
{
    KP_OBJECT(KVApplicationController)
public:
    // The usage template split at "---PARAMETERS---" into prefix and suffix; a template that
    // does not split in two gives no configuration (logged).
    static std::shared_ptr<KUApplicationConfiguration> configurationWithUsageTemplate(const QString& usageTemplate);
    static QString usageTemplate();

    std::shared_ptr<KUApplicationConfiguration> applicationConfiguration() const override;
    void runWithArguments(KUApplication& application, const KUApplicationArguments& arguments) override;

    bool verboseMode() const { return mVerboseMode; }

private:
    void failApplication(const KPError& error);
    void exitApplication();

    KUApplication* mApplication = nullptr;
    bool mVerboseMode = false;
};
