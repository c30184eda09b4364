// The application's default log appenders: the run-log file at the user default "logLevel" (1
// when absent) and the system log for errors only.
#include "extensions/files/KUApplicationExtensions.h"
#include "logging/KUASLAppender.h"
#include "logging/KUASLCSVAppender.h"
#include "logging/KUDefaultLogAppenderProviding.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"

class KUDefaultLogAppenders : public KPObject, public KUDefaultLogAppenderProviding
{
    KP_OBJECT(KUDefaultLogAppenders)

public:
    QList<KUAbstractLogAppenderRef> defaultLogAppenders() const override
    {
        const QVariant level = KPUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("logLevel"));
        const QString name = KUApplicationExtensions::name();
        return {std::make_shared<KUASLCSVAppender>(level.isValid() ? level.toInt() : 1, name),
                std::make_shared<KUASLAppender>(0, name)};
    }
};

KP_REGISTER_CLASS(KUDefaultLogAppenders, KPObject);
