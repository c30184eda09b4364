#pragma once

#include "reports/print/KXReportPageLayout.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;
class KXReportPrintWebViewController;

// Told by the web view controller; main thread.
class KXWebViewControllerDelegate
{
public:
    virtual ~KXWebViewControllerDelegate() = default;
    // The document is loaded and laid out for paper.
    virtual void didFinishLoadAndAdjustmentsForWebView(KXReportPrintWebViewController* controller) = 0;
    // Loading failed (missing file, load error, renderer gone): the run cannot go on.
    virtual void webViewControllerDidFail(KXReportPrintWebViewController* controller) = 0;
};

// The off-screen web page (no window) that loads the run's temporary HTML, measures its width,
// lays it out for paper and renders it into PDF bytes. Page scripts are off (the width is
// measured in the application's own script world), local content reaches no remote address
// and every request but file and data ones is refused. Main thread; nothing here blocks it.
class KXReportPrintWebViewController : public QObject
{
    Q_OBJECT
public:
    explicit KXReportPrintWebViewController(bool landscape, QObject* parent = nullptr);
    ~KXReportPrintWebViewController() override;

    void setDelegate(KXWebViewControllerDelegate* delegate) { mDelegate = delegate; }
    // Loads the temporary HTML report of the run; a missing file is logged and fails.
    void loadDocument();
    void loadURL(const QString& path);
    // The print information: the shared page, adjusted to the document after loading.
    const KXReportPageLayout& reportPrintInfo() const { return mLayout; }
    double zoomFactor() const { return mZoom; }
    double documentWidth() const { return mDocumentWidth; }
    // Renders the laid-out document; the bytes, empty on failure, arrive on the main thread.
    void renderPDF(std::function<void(const QByteArray&)> done);
    QWebEnginePage* page() const;

private:
    void adjustDocument(double width);
    void fail();

    KXWebViewControllerDelegate* mDelegate = nullptr;
    std::unique_ptr<QWebEngineProfile> mProfile;
    std::unique_ptr<QWebEnginePage> mPage;
    std::unique_ptr<QObject> mInterceptor;
    KXReportPageLayout mLayout;
    double mZoom = 1.0;
    double mDocumentWidth = 0.0;
    bool mFailed = false;
    bool mRendering = false;
    std::function<void(const QByteArray&)> mRenderDone;
};
