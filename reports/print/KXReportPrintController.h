#pragma once

#include "reports/generation/KXReportGenerator.h"
#include "reports/print/KXReportPrintWebViewController.h"

#include <QDateTime>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QPrinter;

// Renders the run's temporary HTML into a PDF with the report's header and footer and saves it
// where the user chooses (PDF export), or prints it through the print dialog (print export).
// The body is rendered by the off-screen web page, stamped on a worker and written with
// QSaveFile; printing paints each page of the stamped PDF at the printer's resolution on a
// worker. Main thread; the run ends with exactly one didFinish.
class KXReportPrintController : public QObject, public KXReportPrinting, public KXWebViewControllerDelegate
{
    Q_OBJECT
public:
    explicit KXReportPrintController(const QString& title, QObject* parent = nullptr);
    ~KXReportPrintController() override;

    void printReport() override;
    void saveReportAsPDF() override;
    // Always true: the HTML engine comes with the program. "ignoreSafariVersionForReportGeneration"
    // is read and changes nothing.
    bool checkSafariVersion() const;

    QString title() const { return mTitle; }
    QDateTime reportDate() const { return mReportDate; }
    // [report kind name, the report date's report text].
    QStringList headerStrings() const;
    // [product name]; the page count is added per page.
    QStringList footerStrings() const;
    double headerFooterHeight() const;
    KXReportPrintWebViewController* webViewController() const { return mWebViewController.get(); }
    // The stamped PDF's path of the run (the chosen file, or the temporary "report.pdf").
    QString targetPath() const { return mTargetPath; }
    // The open print dialog of a print run, else null (tests answer it).
    QDialog* printDialog() const { return mPrintDialog; }

    void didFinishLoadAndAdjustmentsForWebView(KXReportPrintWebViewController* controller) override;
    void webViewControllerDidFail(KXReportPrintWebViewController* controller) override;

private:
    void writeStamped(const QByteArray& body);
    void printTemporarySavedPDF();
    void cleanUpPrintOperationWithSuccess(bool success);

    QString mTitle;
    QDateTime mReportDate;
    int mExportType = 0;
    std::unique_ptr<KXReportPrintWebViewController> mWebViewController;
    QString mTargetPath;
    QPointer<QDialog> mPrintDialog;
    std::shared_ptr<QPrinter> mPrinter;
    bool mCleanedUp = false;
    // Lives as long as the controller; work handed back from workers checks it.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
