/*
 * Takes one report page through loading, measuring, layout and PDF rendering, each step begun from
 * the answer to the one before. loadURL starts the load, loadFinished asks for the width, and
 * adjustDocument fits the paper before the delegate is told; renderPDF then prints with that
 * layout. mFailed and mRendering are shared by the asynchronous answers and keep late ones from
 * restarting a step. A lost renderer goes to the render's callback as empty bytes while one is
 * waiting, and otherwise to the delegate.
 */
#include "reports/print/KXReportPrintWebViewController.h"

#include "logging/KULogger.h"
#include "reports/KXReportPropertyKeys.h"
#include "reports/session/KXReportHelper.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEnginePage>

namespace {

// Only the report's own files (and inline data) are loaded; every other request is refused.
class KXLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        // QUrl returns schemes in lower case, so "FILE:" in a page passes as "file".
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data"))
            info.block(true);
    }
};

// CSS pixels (96 an inch) to points.
constexpr double kxPointsPerPixel = 0.75;
// A load that neither finishes nor fails ends the run after this long.
constexpr int kxLoadTimeoutMs = 120000;

} // namespace

KXReportPrintWebViewController::KXReportPrintWebViewController(bool landscape, QObject* parent)
    : QObject(parent), mLayout(KXReportPageLayout::shared(landscape))
{
    // Off the record: nothing of the report's page stays in a profile folder.
    mProfile = std::make_unique<QWebEngineProfile>();
    auto* interceptor = new KXLocalOnlyInterceptor();
    mInterceptor.reset(interceptor);
    // The profile does not take ownership, so mInterceptor holds the object. The destructor drops
    // page and profile first, which keeps the pointer valid for as long as they use it.
    mProfile->setUrlRequestInterceptor(interceptor);
    mPage = std::make_unique<QWebEnginePage>(mProfile.get());
    QWebEngineSettings* settings = mPage->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    connect(mPage.get(), &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A second or late loadFinished must not change zoom and paper under a running render.
        if (mFailed || mRendering)
            return;
        if (!ok) {
            KU_LOG_FUNCTION(0, "error", kKXReportsLogModule,
                            QStringLiteral("Error loading report web view: %1").arg(mPage->url().toString()));
            fail();
            return;
        }
        mPage->runJavaScript(QStringLiteral("document.documentElement.scrollWidth"), QWebEngineScript::ApplicationWorld,
                             [this](const QVariant& width) {
                                 // The width arrives later, and the run may have failed in
                                 // between; going on would tell the delegate both outcomes.
                                 if (mFailed)
                                     return;
                                 adjustDocument(width.toDouble() * kxPointsPerPixel);
                                 if (mDelegate)
                                     mDelegate->didFinishLoadAndAdjustmentsForWebView(this);
                             });
    });
    connect(mPage.get(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int exitCode) {
                KU_LOG_FUNCTION(0, "error", kKXReportsLogModule,
                                QStringLiteral("Error Generating PDF From WebView. %1")
                                    .arg(QStringLiteral("the renderer ended with %1").arg(exitCode)));
                if (mRenderDone) {
                    // Moved out and cleared before the call, so a later printToPdf answer finds
                    // nothing to call. mFailed is set first so that the delegate is not told of
                    // the same loss.
                    auto done = std::move(mRenderDone);
                    mRenderDone = {};
                    mFailed = true;
                    done({});
                    return;
                }
                fail();
            });
}

KXReportPrintWebViewController::~KXReportPrintWebViewController()
{
    // The page goes before its profile.
    mPage.reset();
    mProfile.reset();
}

QWebEnginePage* KXReportPrintWebViewController::page() const
{
    return mPage.get();
}

void KXReportPrintWebViewController::loadDocument()
{
    loadURL(KXReportHelper::temporaryHTMLReportPath());
}

void KXReportPrintWebViewController::loadURL(const QString& path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        KU_LOG_FUNCTION(0, "error", kKXReportsLogModule,
                        QStringLiteral("Could not load temporary report html from file at url %1 : %2")
                            .arg(url.toString(), file.exists() ? QStringLiteral("The file is not readable")
                                                               : QStringLiteral("The file does not exist")));
        // Told on the next turn, as a load would be.
        QTimer::singleShot(0, this, [this] { fail(); });
        return;
    }
    // Nothing cancels this timer when the load succeeds; it is mRendering that makes it pass
    // quietly.
    QTimer::singleShot(kxLoadTimeoutMs, this, [this] {
        if (mFailed || mRendering)
            return;
        KU_LOG_FUNCTION(0, "error", kKXReportsLogModule,
                        QStringLiteral("Error loading report web view: %1").arg(QStringLiteral("timed out")));
        fail();
    });
    mPage->load(url);
}

void KXReportPrintWebViewController::adjustDocument(double width)
{
    mDocumentWidth = width;
    // A document of 1200 points gets a printable width of 1000 and a zoom of 1 / 1.2, while one
    // that fits keeps its paper and a zoom of 1.
    mLayout = KXReportPageLayout::adjusted(mLayout, width, &mZoom);
    mPage->setZoomFactor(mZoom);
}

void KXReportPrintWebViewController::renderPDF(std::function<void(const QByteArray&)> done)
{
    mRendering = true;
    mRenderDone = std::move(done);
    // A page size is upright: a wider paper is its upright size turned, or a landscape A4 would
    // match A4 and print portrait.
    const bool wide = mLayout.paper.width() > mLayout.paper.height();
    // Landscape A4, 842 x 595, goes in as 595 x 842 with Landscape set. ExactMatch keeps an
    // enlarged paper from being taken for a near standard size.
    const QPageLayout layout(
        QPageSize(wide ? mLayout.paper.transposed() : mLayout.paper, QPageSize::Point, QString(), QPageSize::ExactMatch),
        wide ? QPageLayout::Landscape : QPageLayout::Portrait, mLayout.margins, QPageLayout::Point);
    mPage->printToPdf(
        [this](const QByteArray& pdf) {
            if (!mRenderDone)
                return;
            auto finished = std::move(mRenderDone);
            mRenderDone = {};
            finished(pdf);
        },
        layout);
}

void KXReportPrintWebViewController::fail()
{
    // The first failure wins: load error, timeout and lost renderer may follow one another, yet
    // the delegate hears of one.
    if (mFailed)
        return;
    mFailed = true;
    if (mDelegate)
        mDelegate->webViewControllerDidFail(this);
}
