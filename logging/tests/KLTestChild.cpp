/*
 * Starts a child run with the host name in its environment, waits for its end and returns its
 * process id, exit code and output.
 */
#include "logging/tests/KLTestHost.h"
#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QProcess>
#include <QProcessEnvironment>

KLChildRun kuRunTestChild(const QString& childName, const QString& host)
{
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(KLTestHostVariable), host);
    QProcess* child = korvaneStartTestChild(childName, {}, environment);
    KLChildRun run;
    // The id is read before the wait, while the process still has one.
    if (child->waitForStarted(10000))
        run.pid = child->processId();
    const KorvaneChildResult result = korvaneWaitForTestChild(child);
    run.exitCode = result.exitCode;
    run.output = result.output;
    return run;
}
