/*
 * Carries a report from the loaded web view to a PDF file or a printer as a chain of asynchronous
 * steps. The target path is set first, then the page is loaded, rendered, stamped and written on a
 * worker; print runs go on to the print dialog and a second worker job. Callbacks that can outlast
 * the controller share a flag that its destructor clears. Success, failure and cancelling all end
 * in cleanUpPrintOperationWithSuccess, which reports once.
 */
#include "reports/print/KXReportPrintController.h"

#include "extensions/foundation/KUDateExtensions.h"
#include "logging/KULogger.h"
#include "model/KXClock.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/print/KXReportPDFStamping.h"
#include "reports/session/KXReportHelper.h"
#include "reports/session/KXReportSession.h"

#include <QApplication>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QFutureWatcher>

namespace {

QWidget* kxKeyWindow()
{
    // activeWindow belongs to QApplication, so under a plain core or GUI application there is no
    // key window and the result is null.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::activeWindow() : nullptr;
}

// Runs the work on a worker and hands its result to the main thread while the controller lives.
template <typename T>
void kxOnWorker(QObject* context, const std::shared_ptr<bool>& alive, std::function<T()> work, std::function<void(T)> done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    // Connected before setFuture, so that even work that ends at once is not missed. The watcher
    // is a child of the context and lives on its thread, which is where done runs.
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, alive, done] {
        const T result = watcher->result();
        // The watcher is still emitting its signal here, so its deletion is put off to the event
        // loop.
        watcher->deleteLater();
        if (*alive)
            done(result);
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Paints the document's pages in the printer's range onto the printer at its resolution.
QString kxPrintDocument(const QString& path, QPrinter* printer)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None)
        return QStringLiteral("The report's PDF could not be opened for printing");
    const int count = document.pageCount();
    int first = 1;
    int last = count;
    // Of a 10-page report, the range 8 to 20 prints 8 to 10, and a start of 8 with no end prints
    // to the last page. A start of 12 leaves first above last and fails below, as does a document
    // without pages.
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        first = std::max(1, printer->fromPage());
        last = std::min(count, printer->toPage() > 0 ? printer->toPage() : count);
    }
    if (first > last)
        return QStringLiteral("The chosen pages are not in the report");
    // A printer that makes copies itself gets the pages once; for others the whole range is
    // repeated here, so the copies come out collated.
    const int copies = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
    QPainter painter;
    if (!painter.begin(printer))
        return QStringLiteral("The printer could not be opened");
    const double dpi = printer->resolution();
    bool firstPage = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (int page = first; page <= last; ++page) {
            // Beginning the painter has already opened a page, so a new one is asked for only
            // before the later pages; asking first would put out a blank sheet.
            if (!firstPage)
                printer->newPage();
            firstPage = false;
            const QSizeF points = document.pagePointSize(page - 1);
            const QRectF area = printer->pageRect(QPrinter::DevicePixel);
            QSizeF target = points * (dpi / 72.0);
            // The page is only ever shrunk to the printable area, never enlarged. At 600 dpi an A4
            // width of 595 points is about 4958 pixels; if the area is narrower, both sides shrink
            // in proportion.
            target.scale(area.size().boundedTo(target.expandedTo(QSizeF(1, 1))), Qt::KeepAspectRatio);
            const QImage image = document.render(page - 1, target.toSize());
            if (image.isNull()) {
                painter.end();
                return QStringLiteral("Page %1 of the report could not be rendered").arg(page);
            }
            painter.drawImage(QPointF(0, 0), image);
        }
    }
    painter.end();
    return {};
}

} // namespace

// The session's export type and report type are read once here, so the session must already
// describe this run. The date is taken here too, so the header shows when the run was set up, not
// when the page was stamped.
KXReportPrintController::KXReportPrintController(const QString& title, QObject* parent)
    : QObject(parent), mTitle(title), mReportDate(KXClock::currentDateTimeUtc())
{
    const KXReportSession& session = KXReportSession::sharedSession();
    mExportType = session.reportExportType();
    mWebViewController = std::make_unique<KXReportPrintWebViewController>(session.reportType() == KXReportTypeClip);
    mWebViewController->setDelegate(this);
}

KXReportPrintController::~KXReportPrintController()
{
    *mAlive = false;
    // An open dialog is owned by the key window or by nobody, so it has to be deleted here. It
    // also holds a plain pointer to mPrinter, which is released only after this body.
    if (mPrintDialog)
        delete mPrintDialog.data();
    if (mWebViewController)
        mWebViewController->setDelegate(nullptr);
}

bool KXReportPrintController::checkSafariVersion() const
{
    KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("ignoreSafariVersionForReportGeneration"));
    return true;
}

void KXReportPrintController::printReport()
{
    if (!checkSafariVersion())
        return;
    // The path must be set before loading, because writeStamped reads it at the end of the chain.
    mTargetPath = KXReportHelper::tempPDFURL().toLocalFile();
    mWebViewController->loadDocument();
}

void KXReportPrintController::saveReportAsPDF()
{
    if (!checkSafariVersion())
        return;
    KPSavePanelOptions options;
    options.allowedFileTypes = {QStringLiteral("pdf")};
    options.nameFieldStringValue = KXReportGenerator::fileNameForTitle(mTitle);
    const std::shared_ptr<bool> alive = mAlive;
    // The panel answers later, possibly after the controller is gone, so the flag is checked
    // before any member is touched. Cancelling ends the run as not saved.
    KPPresenter::shared().presentSavePanel(options, kxKeyWindow(), [this, alive](const KPPanelResult& result) {
        if (!*alive)
            return;
        if (result.response != KPModalResponseOK || result.paths.isEmpty()) {
            cleanUpPrintOperationWithSuccess(false);
            return;
        }
        mTargetPath = result.paths.first();
        // Only a name without a suffix gets one: "Day 1" becomes "Day 1.pdf", while a suffix that
        // was typed is kept.
        if (QFileInfo(mTargetPath).suffix().isEmpty())
            mTargetPath += QStringLiteral(".pdf");
        mWebViewController->loadDocument();
    });
}

QStringList KXReportPrintController::headerStrings() const
{
    // The order matters: writeStamped puts the first string on the left of the header and the
    // second on the right.
    return {KXReportHelper::reportTypeName(), KUDateExtensions::reportConformString(mReportDate)};
}

QStringList KXReportPrintController::footerStrings() const
{
    return {KXReportHelper::productName().value(kProductName).toString()};
}

double KXReportPrintController::headerFooterHeight() const
{
    return KXReportPDFStamping::headerFooterHeight();
}

void KXReportPrintController::didFinishLoadAndAdjustmentsForWebView(KXReportPrintWebViewController* controller)
{
    if (controller != mWebViewController.get())
        return;
    const std::shared_ptr<bool> alive = mAlive;
    controller->renderPDF([this, alive](const QByteArray& body) {
        if (!*alive)
            return;
        // An empty body is the sign of a failed rendering; the paper size is logged with it and
        // the run ends without writing a file.
        if (body.isEmpty()) {
            const KXReportPageLayout& info = mWebViewController->reportPrintInfo();
            KU_LOG_FUNCTION(0, "error", kKXReportsLogModule,
                            QStringLiteral("Error Generating PDF From WebView. %1")
                                .arg(QStringLiteral("paper %1 x %2 pt").arg(info.paper.width()).arg(info.paper.height())));
            cleanUpPrintOperationWithSuccess(false);
            return;
        }
        writeStamped(body);
    });
}

void KXReportPrintController::webViewControllerDidFail(KXReportPrintWebViewController*)
{
    cleanUpPrintOperationWithSuccess(false);
}

void KXReportPrintController::writeStamped(const QByteArray& body)
{
    const QStringList header = headerStrings();
    const KXReportPDFStamping::Texts texts{header.value(0), header.value(1), footerStrings().value(0)};
    // The margins come from the layout the body was rendered with, so the stamped lines fall
    // outside its content. They are copied with the texts and the path, so the worker touches no
    // member of the controller.
    const QMarginsF margins = mWebViewController->reportPrintInfo().margins;
    const QString target = mTargetPath;
    // Stamped and written on a worker; the main thread only hears the result.
    kxOnWorker<QString>(
        this, mAlive,
        [body, texts, margins, target] {
            QString error;
            const QByteArray stamped = KXReportPDFStamping::stamp(body, texts, margins, &error);
            if (stamped.isEmpty())
                return error.isEmpty() ? QStringLiteral("Stamping failed") : error;
            // The data goes to a temporary file that replaces the target only on commit, so a
            // failed write leaves an existing report as it was.
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(stamped) != stamped.size() || !file.commit())
                return QStringLiteral("Could not write %1: %2").arg(target, file.errorString());
            return QString();
        },
        [this](QString error) {
            if (!error.isEmpty()) {
                KU_LOG_FUNCTION(0, "error", kKXReportsLogModule,
                                QStringLiteral("Error Generating PDF From WebView. %1").arg(error));
                cleanUpPrintOperationWithSuccess(false);
                return;
            }
            // In a print run the file just written is only the source for the printer, so the run
            // is not over yet; for other export types the written file is the result.
            if (mExportType == KXReportExportTypePrint)
                printTemporarySavedPDF();
            else
                cleanUpPrintOperationWithSuccess(true);
        });
}

void KXReportPrintController::printTemporarySavedPDF()
{
    mPrinter = std::make_shared<QPrinter>(QPrinter::HighResolution);
    mPrinter->setDocName(mTitle);
    // With the full page in use, the painter's origin is the corner of the paper. The PDF already
    // contains its margins, so the printer's own must not be added to them.
    mPrinter->setFullPage(true);
    mPrinter->setPageOrientation(mWebViewController->reportPrintInfo().landscape ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait);
    auto* dialog = new QPrintDialog(mPrinter.get(), kxKeyWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(kxKeyWindow() ? Qt::WindowModal : Qt::ApplicationModal);
    mPrintDialog = dialog;
    connect(dialog, &QDialog::finished, this, [this](int result) {
        if (result != QDialog::Accepted) {
            cleanUpPrintOperationWithSuccess(false);
            return;
        }
        // The worker shares ownership of the printer, so it stays valid until printing ends even
        // if the controller is destroyed meanwhile.
        const std::shared_ptr<QPrinter> printer = mPrinter;
        const QString path = mTargetPath;
        kxOnWorker<QString>(
            this, mAlive, [printer, path] { return kxPrintDocument(path, printer.get()); },
            [this](QString error) {
                if (!error.isEmpty())
                    KU_LOG_FUNCTION(0, "error", kKXReportsLogModule, QStringLiteral("Error printing report: %1").arg(error));
                cleanUpPrintOperationWithSuccess(error.isEmpty());
            });
    });
    // Returns at once; the choice arrives through the finished handler above, which must therefore
    // be connected first.
    dialog->open();
}

void KXReportPrintController::cleanUpPrintOperationWithSuccess(bool success)
{
    if (mCleanedUp)
        return;
    // Set before the callback runs, so a nested or later call returns above and didFinish is told
    // a single result, the first one.
    mCleanedUp = true;
    if (didFinish)
        didFinish(success);
}
