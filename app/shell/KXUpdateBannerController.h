#pragma once

#include "platform/ui/KPWindowController.h"

#include <QPointer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;

inline const QString KXDontShowNewsAgainKey = QStringLiteral("dontShowXandorackNewsAgain");
inline const QString KXUpdateFeedURLKey = QStringLiteral("updateFeedURL");

// The update news banner (layout "KXUpdateBannerController"): the server's news page for a
// version, asked for beside the update feed ("<scheme>://<host><feed path without its last two
// components>/updatebanner.php?version=<version, percent-encoded>", the feed's port kept). The page is shown as rich
// text without scripts; its window appears only when the server answers below 400. A link in
// the page opens in the user's browser and the banner keeps its page. Main thread.
class KXUpdateBannerController : public KPWindowController, public KPWindowDelegate
{
    KP_OBJECT(KXUpdateBannerController)
    struct Tag
    {
    };

public:
    // A banner asking for news now, kept alive until its window closes or the server refuses;
    // null when the user opted out ("dontShowXandorackNewsAgain"), no feed address is set
    // ("updateFeedURL", empty by default) or the layout cannot be loaded. An empty version asks
    // for the program's bundle version.
    static std::shared_ptr<KXUpdateBannerController> showNews(const QString& version = {});
    KXUpdateBannerController(Tag, const QString& version);
    // A banner that asks nothing, for the gallery's page.
    using TagForGallery = Tag;
    ~KXUpdateBannerController() override;

    QString windowNibName() const override { return QStringLiteral("KXUpdateBannerController"); }
    const QString& version() const { return mVersion; }
    // The banner address for the feed address; invalid when the feed has no scheme or host.
    static QUrl requestURLForFeed(const QUrl& feed, const QString& version);
    QUrl requestURL() const;
    // A navigation of the page: the banner address itself is followed, any other address opens
    // outside.
    void navigate(const QUrl& url);
    bool didReceiveResponse() const { return mStatus != 0; }
    int statusCode() const { return mStatus; }

    // Outlet, set by the layout.
    QPointer<QTextBrowser> webView;

    void windowWillClose(QWidget* window) override;

private:
    void start();
    void didFinish(QNetworkReply* reply);

    QString mVersion;
    std::unique_ptr<QNetworkAccessManager> mNetwork;
    int mStatus = 0;
};
