#include "reports/print/KXReportPrintSetup.h"

#include "reports/generation/KXReportGenerator.h"
#include "platform/ui/KPPresenter.h"
#include "reports/print/KXReportPrintController.h"

#include <QApplication>
#include <QCoreApplication>
#include <unistd.h>

QByteArray KXReportPrintSetup::chromiumFlags(const QByteArray& present, bool runsAsRoot)
{
    QByteArray flags = present.trimmed();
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
    installSavePanels();
}

void KXReportPrintSetup::installSavePanels()
{
    KXReportGenerator::setSavePanelPresenter([](const KXReportSavePanelRequest& request,
                                                std::function<void(const QString&)> completion) {
        KPSavePanelOptions options;
        options.allowedFileTypes = request.allowedFileTypes;
        options.directory = request.directory;
        options.nameFieldStringValue = request.proposedName;
        options.canCreateDirectories = request.canCreateDirectories;
        QWidget* window = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
        KPPresenter::shared().presentSavePanel(options, window, [completion](const KPPanelResult& result) {
            completion(result.response == KPModalResponseOK && !result.paths.isEmpty() ? result.paths.first() : QString());
        });
    });
}
