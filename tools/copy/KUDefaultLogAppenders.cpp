// kvncopy's default log appenders: whatever the linked libraries log goes into the tool's run log,
// never to standard output, which belongs to the job engine.
#include "platform/core/KPClassRegistry.h"
#include "logging/KUASLCSVAppender.h"
#include "logging/KUDefaultLogAppenderProviding.h"

#include <cerrno>

class KUDefaultLogAppenders : public KPObject, public KUDefaultLogAppenderProviding
{
    KP_OBJECT(KUDefaultLogAppenders)

public:
    QList<KUAbstractLogAppenderRef> defaultLogAppenders() const override
    {
        return {std::make_shared<KUASLCSVAppender>(1, QString::fromLocal8Bit(program_invocation_short_name))};
    }
};

KP_REGISTER_CLASS(KUDefaultLogAppenders, KPObject);
