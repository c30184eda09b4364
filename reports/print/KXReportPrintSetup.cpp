/*
 * Merges the web engine's flags into the environment variable the engine reads and gives the
 * report generators a factory, so they can create print controllers without knowing that class.
 */
#include "reports/print/KXReportPrintSetup.h"

#include "reports/generation/KXReportGenerator.h"
#include "reports/print/KXReportPrintController.h"

#include <QCoreApplication>
#include <unistd.h>

QByteArray KXReportPrintSetup::chromiumFlags(const QByteArray& present, bool runsAsRoot)
{
    QByteArray flags = present.trimmed();
    // Whole words are compared, so a flag that is already there is not added a second time.
    if (!runsAsRoot || flags.split(' ').contains("--no-sandbox"))
        return flags;
    return flags.isEmpty() ? QByteArray("--no-sandbox") : flags + " --no-sandbox";
}

void KXReportPrintSetup::prepareProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QByteArray flags = chromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), geteuid() == 0);
    if (!flags.isEmpty())
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    KXReportGenerator::setPrintingFactory([](const QString& title) -> std::unique_ptr<KXReportPrinting> {
        return std::make_unique<KXReportPrintController>(title);
    });
}
