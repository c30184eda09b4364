/*
 * Fetches a news page from an address derived from the update feed and shows it in a small window
 * once the server has answered. showNews() checks the opt-out, the address and the layout, puts
 * the banner in a process-wide list and starts the request. That list keeps the banner alive while
 * nobody else holds it, so each way out, a refused request or a closed window, has to go through
 * kxForgetBanner(). The window is built hidden by the registered layout function and becomes
 * visible only in didFinish().
 */
#include "app/shell/KXUpdateBannerController.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPWorkspace.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSet>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// The banners waiting for their answer or showing; each leaves when its window closes.
QList<std::shared_ptr<KXUpdateBannerController>>& kxLiveBanners()
{
    // The list is never deleted, so no banner and its widgets are torn down by static destruction
    // after the application object has gone.
    static auto* banners = new QList<std::shared_ptr<KXUpdateBannerController>>;
    return *banners;
}

// Later, from the event loop: the banner may be inside its own reply's or window's call.
void kxForgetBanner(const KXUpdateBannerController* banner)
{
    // Removing the banner at once could destroy the network manager, and with it the reply whose
    // finished signal is still being delivered. The pointer is only compared, never dereferenced,
    // so the lambda may run after the banner is gone. A caller still holding the result of
    // showNews() keeps the banner alive beyond this.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [banner] { kxLiveBanners().removeIf([banner](const auto& live) { return live.get() == banner; }); },
        Qt::QueuedConnection);
}

QWidget* kxBuildUpdateBanner(KPResponder& owner)
{
    // The layout function gets the general owner type; an owner of another class gets no window.
    auto* controller = dynamic_cast<KXUpdateBannerController*>(&owner);
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Xandorack News"));
    window->resize(520, 360);
    auto* layout = new QVBoxLayout(window);
    controller->webView = new QTextBrowser(window);
    // Links are decided here, never followed by the view itself.
    controller->webView->setOpenLinks(false);
    controller->webView->setOpenExternalLinks(false);
    QObject::connect(controller->webView, &QTextBrowser::anchorClicked, controller->webView,
                     [controller](const QUrl& url) { controller->navigate(url); });
    auto* row = new QHBoxLayout;
    auto* dontShow = new QCheckBox(QStringLiteral("Don't show news again"), window);
    // Set before toggled is connected, so that showing the stored choice does not write it back as
    // if the user had made it.
    dontShow->setChecked(KPUserDefaults::standardUserDefaults().boolForKey(KXDontShowNewsAgainKey));
    QObject::connect(dontShow, &QCheckBox::toggled, dontShow,
                     [](bool on) { KPUserDefaults::standardUserDefaults().setBool(on, KXDontShowNewsAgainKey); });
    auto* close = new QPushButton(QStringLiteral("Close"), window);
    QObject::connect(close, &QPushButton::clicked, close, [controller] { controller->close(); });
    row->addWidget(dontShow, 1);
    row->addWidget(close);
    layout->addWidget(controller->webView, 1);
    layout->addLayout(row);
    return window;
}

const KPLayoutRegistration kKXUpdateBannerLayout("KXUpdateBannerController", kxBuildUpdateBanner);
} // namespace

std::shared_ptr<KXUpdateBannerController> KXUpdateBannerController::showNews(const QString& version)
{
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (defaults.boolForKey(KXDontShowNewsAgainKey))
        return nullptr;
    auto banner = std::make_shared<KXUpdateBannerController>(Tag{}, version);
    // The address is checked first, so that no window is built when there is nothing to ask for.
    // On either failure the banner is not yet in the list and goes with this local pointer.
    if (!banner->requestURL().isValid() || !banner->loadWindow())
        return nullptr;
    kxLiveBanners().append(banner);
    banner->start();
    return banner;
}

KXUpdateBannerController::KXUpdateBannerController(Tag, const QString& version)
    : mVersion(version.isEmpty() ? KPBundle::mainBundle().version() : version)
{
    // The controller is its own window delegate; this is how windowWillClose() reaches it.
    setDelegate(this);
}

KXUpdateBannerController::~KXUpdateBannerController()
{
    // Base classes are destroyed in reverse order, so the KPWindowDelegate part goes before
    // KPWindowController. Clearing the pointer keeps the latter from holding a delegate that no
    // longer exists.
    setDelegate(nullptr);
}

QUrl KXUpdateBannerController::requestURLForFeed(const QUrl& feed, const QString& version)
{
    if (!feed.isValid() || feed.scheme().isEmpty() || feed.host().isEmpty())
        return {};
    // The feed's path without its last two components ("/a/b/feed.xml" gives "/a").
    QStringList components = feed.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // For "/feed.xml" the count is 1 - 2 = -1, which mid() takes as "up to the end" and would keep
    // the file name. Clamped to 0, the path becomes empty.
    components = components.mid(0, std::max<qsizetype>(0, components.size() - 2));
    const QString path = components.isEmpty() ? QString() : QLatin1Char('/') + components.join(QLatin1Char('/'));
    // The feed's port stays: without it the request would go to another server.
    const QString host =
        feed.port() < 0 ? feed.host(QUrl::FullyEncoded) : kpFormat("%@:%i", feed.host(QUrl::FullyEncoded), feed.port());
    // The version is encoded on its own, so characters such as "&" or "#" cannot end the
    // parameter: "2.0 b1" goes in as "2.0%20b1".
    const QString address = kpFormat("%@://%@%@/updatebanner.php?version=%@", feed.scheme(), host, path,
                                     QString::fromLatin1(QUrl::toPercentEncoding(version)));
    // All parts are already encoded, so the text is parsed as it stands and not encoded twice.
    // Strict mode turns a malformed address into an invalid URL, which showNews() refuses.
    return QUrl::fromEncoded(address.toLatin1(), QUrl::StrictMode);
}

QUrl KXUpdateBannerController::requestURL() const
{
    // Read on every call, so the request, the page's base address and the link check each use the
    // feed address stored at that moment.
    const QString feed = KPUserDefaults::standardUserDefaults().stringForKey(KXUpdateFeedURLKey);
    if (feed.isEmpty())
        return {};
    return requestURLForFeed(QUrl(feed, QUrl::StrictMode), mVersion);
}

void KXUpdateBannerController::start()
{
    mNetwork = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(requestURL());
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = mNetwork->get(request);
    // The reply is a child of the manager, which the banner owns, so it does not outlive the
    // object the lambda points to.
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { didFinish(reply); });
}

void KXUpdateBannerController::didFinish(QNetworkReply* reply)
{
    // Only scheduled, because this runs inside the reply's own signal; the reply stays readable to
    // the end of the method.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without an answer (a network failure) the banner stays hidden, silently.
    mStatus = status.isValid() ? status.toInt() : -1;
    // 200 goes on to the page, while 404 and the -1 of a missing answer end the banner. -1 also
    // tells a failed request from the 0 of one still running.
    if (mStatus <= 0 || mStatus >= 400) {
        kxForgetBanner(this);
        return;
    }
    const QByteArray page = reply->readAll();
    webView->document()->setBaseUrl(requestURL());
    webView->setHtml(QString::fromUtf8(page));
    QWidget* banner = window();
    banner->show();
    banner->raise();
    banner->activateWindow();
}

void KXUpdateBannerController::navigate(const QUrl& url)
{
    // A relative link is resolved against the banner address: "notes.html" beside
    // "/a/updatebanner.php" becomes "/a/notes.html". An absolute link stays as it is.
    const QUrl target = requestURL().resolved(url);
    if (target == requestURL())
        return;
    KPWorkspace::openURL(target);
}

void KXUpdateBannerController::windowWillClose(QWidget* window)
{
    (void)window;
    kxForgetBanner(this);
}
