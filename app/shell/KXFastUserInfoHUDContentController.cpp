/*
 * Swaps small editing views in and out of one shared card and resizes the HUD to each.
 * showFormatSpecificViewWithFastUserInfoHUDType drives it: it detaches the old view, finds or
 * makes the new content, sizes the HUD, puts the view into the placeholder, then lets the content
 * prepare itself and focuses its field. The placeholder and title come from the layout builder, so
 * the swap needs the card loaded to show anything. Closing is passed on to the delegate, which
 * owns the decision.
 */
#include "app/shell/KXFastUserInfoHUDContentController.h"

#include "app/shell/KXFastUserInfoCommentContentController.h"
#include "app/shell/KXFastUserInfoCuePointsContentController.h"
#include "app/shell/KXFastUserInfoLabelContentController.h"
#include "app/shell/KXFastUserInfoRatingContentController.h"
#include "app/shell/KXFastUserInfoSceneShotTakeContentController.h"
#include "app/shell/KXFastUserInfoTimecodeContentController.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPLayouts.h"
#include "shared/shell/KXHUDWindow.h"

#include <QLabel>
#include <QToolButton>

namespace {
// The card's title band above the placeholder and the margins around it.
constexpr int kxHUDTitleHeight = 24;
constexpr int kxHUDSideMargin = 10;
constexpr int kxHUDBottomMargin = 8;

// The dark card of the HUD, laid out by hand: hidden widgets get no resize events, and the
// HUD's size is read back right after each change.
class KXFastUserInfoHUDView final : public KXHUDWindowContentView
{
public:
    explicit KXFastUserInfoHUDView(KXFastUserInfoHUDContentController& owner) : mOwner(owner) {}

protected:
    // Covers resizes that come from outside, such as a host's layout. layoutHUD depends on nothing
    // but the current sizes, so running it again after a direct call gives the same geometry.
    void resizeEvent(QResizeEvent*) override { mOwner.layoutHUD(); }

private:
    KXFastUserInfoHUDContentController& mOwner;
};

const KPLayoutRegistration kKXFastUserInfoHUDLayout("FastUserInfoHUD", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXFastUserInfoHUDContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* card = new KXFastUserInfoHUDView(*controller);
    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("hudTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent; font-weight: bold;"));
    auto* close = new QToolButton(card);
    close->setObjectName(QStringLiteral("closeHUD"));
    close->setText(QStringLiteral("\u00d7"));
    close->setAutoRaise(true);
    // Without focus of its own, a click on the button does not take the keyboard from the
    // content's field.
    close->setFocusPolicy(Qt::NoFocus);
    close->setStyleSheet(QStringLiteral("color: #e6e6e6; background: transparent; border: none;"));
    QObject::connect(close, &QToolButton::clicked, close, [controller, close] { controller->closeHUD(close); });
    auto* placeholder = new QWidget(card);
    placeholder->setObjectName(QStringLiteral("fastUserInfoContentPlaceholder"));
    controller->setTitleField(title);
    controller->setFastUserInfoContentPlaceholder(placeholder);
    // The height is 24 + 24 + 8 = 56, which leaves a placeholder of 180 by 24 once the margins are
    // taken off.
    card->resize(200, kxHUDTitleHeight + 24 + kxHUDBottomMargin);
    // Set before the builder returns, because layoutHUD reads the card back through view().
    controller->setView(card);
    controller->layoutHUD();
    return card;
});

QString kxContentKey(qint64 type)
{
    return QString::number(type);
}

template <class Content> std::shared_ptr<KXFastUserInfoSpecificContentController> kxMakeContent()
{
    // A content is handed out only with its view loaded. If loading fails, the object dies here
    // with its last owner and the caller gets null.
    auto content = std::make_shared<Content>();
    return content->loadView() ? content : nullptr;
}
} // namespace

KXFastUserInfoHUDContentController& KXFastUserInfoHUDContentController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    // The holder is allocated and never freed, so the controller is not destroyed among the
    // statics at exit.
    static auto* instance = new std::shared_ptr<KXFastUserInfoHUDContentController>(
        std::make_shared<KXFastUserInfoHUDContentController>(SingletonTag{}));
    return **instance;
}

KXFastUserInfoHUDContentController::KXFastUserInfoHUDContentController(SingletonTag)
    : KXMainAbstractViewController(QStringLiteral("FastUserInfoHUD"))
{
}

KXFastUserInfoHUDContentController::~KXFastUserInfoHUDContentController() = default;

void KXFastUserInfoHUDContentController::setCurrentFastUserInfoSpecificContentController(
    std::shared_ptr<KXFastUserInfoSpecificContentController> content)
{
    // The assignment runs inside changeValueForKey so that observers of the key hear of it;
    // writing mContent directly would bypass them.
    changeValueForKey(QStringLiteral("currentFastUserInfoSpecificContentController"), [&] { mContent = std::move(content); });
}

void KXFastUserInfoHUDContentController::setFastUserInfoHUDType(qint64 type)
{
    changeValueForKey(QStringLiteral("fastUserInfoHUDType"), [&] { mType = type; });
}

QVariant KXFastUserInfoHUDContentController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("fastUserInfoHUDType"))
        return mType;
    return KXMainAbstractViewController::valueForKey(key);
}

KXHUDWindow* KXFastUserInfoHUDContentController::hudWindow() const
{
    // Climbs from the card through its parents to the first panel. The result follows the current
    // parent chain, so it changes as soon as the card is moved to another host.
    for (QWidget* step = const_cast<KXFastUserInfoHUDContentController*>(this)->view(); step; step = step->parentWidget())
        if (auto* panel = dynamic_cast<KXHUDWindow*>(step))
            return panel;
    return nullptr;
}

bool KXFastUserInfoHUDContentController::isWindowVisible() const
{
    const KXHUDWindow* panel = hudWindow();
    return panel && panel->isVisible() && panel->isShownOnScreen();
}

void KXFastUserInfoHUDContentController::layoutHUD()
{
    QWidget* card = view();
    if (!card)
        return;
    const int w = card->width(), h = card->height();
    // The inset of 24 on both sides keeps the title centred and clear of the close button, which
    // spans x 6 to 22. The lower bound of 0 stops a very narrow card from giving a negative width.
    if (mTitle)
        mTitle->setGeometry(24, 4, std::max(0, w - 48), kxHUDTitleHeight - 8);
    if (auto* close = card->findChild<QToolButton*>(QStringLiteral("closeHUD")))
        close->setGeometry(6, 4, 16, 16);
    if (!mPlaceholder)
        return;
    mPlaceholder->setGeometry(kxHUDSideMargin, kxHUDTitleHeight, std::max(0, w - 2 * kxHUDSideMargin),
                              std::max(0, h - kxHUDTitleHeight - kxHUDBottomMargin));
    // During a swap mContent is still the old content while its view is already detached. The
    // parent test leaves that view's size alone, and that size is what the HUD is measured by when
    // the view is shown again.
    if (QWidget* content = mContent && mContent->isViewLoaded() ? mContent->view() : nullptr)
        if (content->parentWidget() == mPlaceholder)
            content->setGeometry(QRect(QPoint(0, 0), mPlaceholder->size()));
}

void KXFastUserInfoHUDContentController::showFormatSpecificViewWithFastUserInfoHUDType(qint64 type)
{
    // Asking for the type already shown skips the swap, but the title, preparation and focus below
    // run again.
    if (type != mType) {
        if (mContent && mContent->isViewLoaded() && mContent->view()->parentWidget()) {
            // A widget without a parent counts as a window of its own, so the view is hidden
            // before it is detached. The content keeps it for the next time.
            mContent->view()->hide();
            mContent->view()->setParent(nullptr);
        }
        if (type != KXFastUserInfoHUDTypeNone) {
            std::shared_ptr<KXFastUserInfoSpecificContentController> content = mContents.value(kxContentKey(type));
            if (!content)
                content = loadViewControllerForFastUserInfoType(type);
            if (content) {
                QWidget* contentView = content->view();
                // The order matters: the bounds are read while the view still has its own size,
                // and the placeholder gets its new size before the view is fitted into it.
                updatePositionOfHUDWindowWithNewBounds(contentView ? QRectF(contentView->rect()) : QRectF());
                setCurrentFastUserInfoSpecificContentController(content);
                if (contentView && mPlaceholder) {
                    contentView->setParent(mPlaceholder);
                    contentView->setGeometry(QRect(QPoint(0, 0), mPlaceholder->size()));
                    contentView->show();
                }
            }
        }
        // Stored after the swap, so an observer of the type runs when the content has already been
        // changed.
        setFastUserInfoHUDType(type);
    }
    if (!mContent)
        return;
    if (mTitle)
        mTitle->setText(mContent->hudTitle());
    // Runs on each call, not just the first, so a kept content can refresh itself. Focus follows,
    // once the fields have been filled.
    mContent->prepareFastUserInfoHUD();
    if (QWidget* field = mContent->firstResponderView())
        field->setFocus(Qt::OtherFocusReason);
}

std::shared_ptr<KXFastUserInfoSpecificContentController>
KXFastUserInfoHUDContentController::loadViewControllerForFastUserInfoType(qint64 type)
{
    std::shared_ptr<KXFastUserInfoSpecificContentController> content;
    switch (type) {
    case KXFastUserInfoHUDTypeComment:
        content = kxMakeContent<KXFastUserInfoCommentContentController>();
        break;
    case KXFastUserInfoHUDTypeRating:
        content = kxMakeContent<KXFastUserInfoRatingContentController>();
        break;
    case KXFastUserInfoHUDTypeLabel:
        content = kxMakeContent<KXFastUserInfoLabelContentController>();
        break;
    case KXFastUserInfoHUDTypeCuePoints:
        content = kxMakeContent<KXFastUserInfoCuePointsContentController>();
        break;
    case KXFastUserInfoHUDTypeSceneShotTake:
        content = kxMakeContent<KXFastUserInfoSceneShotTakeContentController>();
        break;
    case KXFastUserInfoHUDTypeTimecode:
        content = kxMakeContent<KXFastUserInfoTimecodeContentController>();
        break;
    default:
        break;
    }
    // A failed load is not kept, so the next request for that type tries again. A direct call for
    // a type already kept replaces the earlier content under the same key, such as "1415".
    if (content)
        mContents.insert(kxContentKey(type), content);
    return content;
}

void KXFastUserInfoHUDContentController::updatePositionOfHUDWindowWithNewBounds(const QRectF& bounds)
{
    QWidget* card = view();
    if (!card || !mPlaceholder)
        return;
    KXHUDWindow* panel = hudWindow();
    // Without a panel the card's own geometry stands in for the window's.
    const QRectF window = panel ? QRectF(panel->geometry()) : QRectF(card->geometry());
    // The window's size less the placeholder's gives the margins, which are added to the new
    // bounds. With a window 200 wide at x 300 and a placeholder of 180, bounds of 260 give 260 +
    // 20 = 280. The centre stays at 400, so x becomes 260.
    const double width = bounds.width() + (window.width() - mPlaceholder->width());
    const double height = bounds.height() + (window.height() - mPlaceholder->height());
    QRectF frame(window.x() + window.width() * 0.5 - width * 0.5, window.y(), width, height);
    // The panel may shift the corner to stay within its dragging frame; the size is kept.
    if (panel)
        frame.moveTopLeft(panel->updateOriginIfExceedsDraggingFrame(frame));
    const QRect rounded = frame.toRect();
    if (panel)
        panel->setGeometry(rounded);
    // Every widget between the panel and the card fills the panel.
    for (QWidget* step = card; step && step != panel; step = step->parentWidget())
        step->setGeometry(QRect(QPoint(0, 0), rounded.size()));
    layoutHUD();
    if (panel)
        panel->update();
}

void KXFastUserInfoHUDContentController::closeHUD(QObject* sender)
{
    (void)sender;
    // Nothing is hidden here: without a delegate the request has no effect.
    if (mCloseDelegate)
        mCloseDelegate->fastUserInfoHUDShouldClose();
}
