#include "KLTestHost.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

KLChildRun kuRunTestChild(const QString& testName, const QString& host, const QString& mode)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(KLTestHostVariable), host);
    environment.insert(QString::fromLatin1(KLTestChildVariable), mode);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    KLChildRun run;
    if (!process.waitForStarted(10000)) return run;
    run.pid = process.processId();
    process.waitForFinished(60000);
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

bool kuIsTestChild(const QString& mode)
{
    return qEnvironmentVariable(KLTestChildVariable) == mode;
}
