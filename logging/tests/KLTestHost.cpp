// The test program's log-appender provider. It gives appenders only to the child runs that ask
// for a host's set through KORVANE_LOG_TEST_HOST, so that the other tests start with none.
#include "logging/tests/KLTestHost.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "logging/KUASLAppender.h"
#include "logging/KUASLCSVAppender.h"
#include "logging/KUDefaultLogAppenderProviding.h"

#include <QByteArray>

class KUDefaultLogAppenders : public KPObject, public KUDefaultLogAppenderProviding
{
    KP_OBJECT(KUDefaultLogAppenders)

public:
    QList<KUAbstractLogAppenderRef> defaultLogAppenders() const override
    {
        const QByteArray host = qgetenv(KLTestHostVariable);
        if (host == "application") {
            const QVariant level =
                KPUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("logLevel"));
            return {std::make_shared<KUASLCSVAppender>(level.isValid() ? qint32(level.toLongLong()) : 1,
                                                       QString::fromLatin1(KLTestHostApplicationName)),
                    std::make_shared<KUASLAppender>(0, QString::fromLatin1(KLTestHostApplicationName))};
        }
        return {};
    }
};

KP_REGISTER_CLASS(KUDefaultLogAppenders, KPObject);
