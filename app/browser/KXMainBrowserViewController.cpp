#include "app/browser/KXMainBrowserViewController.h"

#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXEmptyPane.h"
#include "platform/core/KPMainThread.h"

#include <QStackedWidget>
#include <QVBoxLayout>

KXMainBrowserViewController& KXMainBrowserViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXMainBrowserViewController>(std::make_shared<KXMainBrowserViewController>(SingletonTag{}));
    return **instance;
}

KXMainBrowserViewController::KXMainBrowserViewController(SingletonTag)
{
    auto* pages = new QStackedWidget;
    pages->setObjectName(QStringLiteral("browserPages"));
    // Stand-ins until a page is first shown: the view opens on the player.
    for (int index = 0; index < kPlayerTabIndex; ++index)
        pages->addWidget(new QWidget);
    auto* playerPage = new QWidget;
    playerPage->setObjectName(QStringLiteral("browserPlayerPage"));
    auto* layout = new QVBoxLayout(playerPage);
    layout->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(playerPage);
    pages->setCurrentIndex(mTabViewIndex);
    setView(pages);
    setRetainedView(pages);
    setToolbarView(kxEmptyThemedPane(QStringLiteral("browserToolbar"), QString()));
}

void KXMainBrowserViewController::setTabViewIndex(int index)
{
    if (index < 0 || index > kPlayerTabIndex || index == mTabViewIndex)
        return;
    changeValueForKey(QStringLiteral("tabViewIndex"), [&] { mTabViewIndex = index; });
    auto* pages = qobject_cast<QStackedWidget*>(view());
    if (!pages)
        return;
    if (index < kPlayerTabIndex && !mPagesLoaded[index]) {
        static const char* const captions[] = {"Statistics", "Table", "Collection"};
        QWidget* standIn = pages->widget(index);
        pages->insertWidget(index, kxEmptyThemedPane(QStringLiteral("browserPage"), QString::fromLatin1(captions[index])));
        pages->removeWidget(standIn);
        delete standIn;
        mPagesLoaded[index] = true;
    }
    pages->setCurrentIndex(index);
}

void KXMainBrowserViewController::viewWillBecomeActive(const QVariant& sender)
{
    KXCenterTabController::viewWillBecomeActive(sender);
    auto* pages = qobject_cast<QStackedWidget*>(view());
    QWidget* playerPage = pages ? pages->widget(kPlayerTabIndex) : nullptr;
    QWidget* player = KXPlaybackViewController::sharedController().getView();
    if (playerPage && player && player->parentWidget() != playerPage)
        playerPage->layout()->addWidget(player);
}
