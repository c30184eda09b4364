#pragma once

#include "logging/KUAbstractLogAppender.h"

// The platform's console-log call: "[class function] group:… --  message".
class KUNSLogAppender : public KUAbstractLogAppender
{
    KP_OBJECT(KUNSLogAppender)

public:
    using KUAbstractLogAppender::KUAbstractLogAppender;
    void addLogItem(const KULogItemRef& item) override;
    // The text handed to the console-log call.
    static QString consoleText(const KULogItem& item);
};
