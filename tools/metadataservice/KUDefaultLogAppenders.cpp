// The metadata service logs to the system log only: started on demand, it would otherwise leave
// one run-log file per start.
#include "logging/KUASLAppender.h"
#include "logging/KUDefaultLogAppenderProviding.h"
#include "platform/core/KPClassRegistry.h"

class KUDefaultLogAppenders : public KPObject, public KUDefaultLogAppenderProviding
{
    KP_OBJECT(KUDefaultLogAppenders)

public:
    QList<KUAbstractLogAppenderRef> defaultLogAppenders() const override
    {
        return {std::make_shared<KUASLAppender>(1, QStringLiteral("com.korvane.KVMetaDataService"))};
    }
};

KP_REGISTER_CLASS(KUDefaultLogAppenders, KPObject);
