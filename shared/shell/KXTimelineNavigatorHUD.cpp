/*
 * Draws a card for the version hovered in the timeline and places the panels that hold the card
 * and the timeline's view. The content view observes the shared timeline controller: a change is
 * copied into plain fields by refreshFromVersion, the poster goes through setImage, which may
 * resize card and panel, and the repaint ends in drawCard. The window controllers rehost their
 * panel before they work out a position in the host's coordinates. Poster rectangle, shortened
 * name and card origin come from free functions that use only their arguments. Card measures are y
 * up and flipped when drawn, while panel positions are y down.
 */
#include "shared/shell/KXTimelineNavigatorHUD.h"

#include "shared/shell/KXAbstractTimelineViewController.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

#include "extensions/strings/KUStringDuration.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPFonts.h"
#include "platform/ui/KPLayouts.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "shared/shell/KXHUDArtwork.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A static inside the function is created at the first call, so it does not depend on the order in
// which other statics are set up. The reference lets the setter replace it.
std::function<QImage(const KXVideoVersionRef&)>& kxPosterProvider()
{
    static std::function<QImage(const KXVideoVersionRef&)> provider;
    return provider;
}

const QString kKXHoveredVersion = QStringLiteral("currentHoveredVideoVersion");

QFont kxCardFont()
{
    return KPFonts::fontNamed(QStringLiteral("Miso"), 14).value_or(QFont());
}

// Constructing this constant does the registering. The name has to match the one
// KXTimelineNavigatorHUDContentController passes to its base, and an owner of another class gets
// no widget.
const KPLayoutRegistration kKXNavigatorCardLayout("TimelineNavigatorHUD", [](KPResponder& owner) -> QWidget* {
    if (!dynamic_cast<KXTimelineNavigatorHUDContentController*>(&owner))
        return nullptr;
    auto* card = new KXTimelineNavigatorHUDContentView;
    card->resize(222, int(KXTimelineNavigatorHUDContentView::kViewHeight));
    return card;
});

} // namespace

QImage kxTimelineNavigatorPoster(const KXVideoVersionRef& version)
{
    if (!version)
        return QImage();
    // A provider that is set has the last word: a null image from it is returned as it is, without
    // trying the poster cache.
    if (kxPosterProvider())
        return kxPosterProvider()(version);
    return KXVersionPoster::poster(version).image();
}

void kxSetTimelineNavigatorPosterProvider(std::function<QImage(const KXVideoVersionRef&)> provider)
{
    kxPosterProvider() = std::move(provider);
}

QRectF kxNavigatorCardPosterRect(const QSizeF& image, const QRectF& bounds)
{
    // Without a height there is no scale to divide by, so the result is an empty rectangle at the
    // usual 40 above the bottom.
    if (image.height() <= 0)
        return QRectF(bounds.x(), bounds.y() + 40.0, 0, 0);
    // The height sets the scale and the width follows: a 400 by 250 image is halved to 200 by 125
    // and, in bounds at the origin 222 wide, starts at x = (222 - 200) / 2 = 11 and y = 40.
    const double scale = KXTimelineNavigatorHUDContentView::kPosterHeight / image.height();
    const double width = image.width() * scale;
    const double height = image.height() * scale;
    return QRectF(bounds.x() + (bounds.width() - width) * 0.5,
                  bounds.y() + (KXTimelineNavigatorHUDContentView::kPosterHeight - height) * 0.5 + 40.0, width, height);
}

QString kxNavigatorCardShortenedName(const QString& name, double room, const std::function<double(const QString&)>& width)
{
    const QString ellipsis(QChar(0x2026));
    QString shown = name;
    // From the second round on, one of the two characters dropped is the old ellipsis: "Harbour"
    // becomes "Harbo…", then "Harb…". A lone ellipsis ends the loop even when it is too wide, as
    // it would otherwise repeat without end.
    while (width(shown) > room && shown != ellipsis)
        shown = shown.left(std::max<qsizetype>(0, shown.size() - 2)) + ellipsis;
    // A cut just after a word leaves a space: "Night …" becomes "Night…". This only takes a
    // character away, after the loop has fitted the text.
    if (shown != name && shown.size() > 2 && shown.at(shown.size() - 2) == QLatin1Char(' '))
        shown = shown.left(shown.size() - 2) + ellipsis;
    return shown;
}

// Card

KXTimelineNavigatorHUDContentView::KXTimelineNavigatorHUDContentView(QWidget* parent) : QWidget(parent)
{
    // Without a shared controller the card observes nothing and keeps its empty values. With one,
    // the current version is read at once, so the card need not wait for the next change.
    if (KXAbstractTimelineViewController* timeline = KXAbstractTimelineViewController::sharedController()) {
        mObserved = timeline;
        timeline->addObserver(this, kKXHoveredVersion);
        refreshFromVersion(timeline->currentHoveredVideoVersion());
    }
}

KXTimelineNavigatorHUDContentView::~KXTimelineNavigatorHUDContentView()
{
    // mObserved is a plain pointer and does not keep the controller alive, so it is used only
    // while it is still the shared one.
    if (mObserved && KXAbstractTimelineViewController::sharedController() == mObserved)
        mObserved->removeObserver(this, kKXHoveredVersion);
}

void KXTimelineNavigatorHUDContentView::observeValueForKeyPath(const QString& keyPath, KPObject* object,
                                                               const KPKeyValueChange& change)
{
    // The cast below holds because mObserved is set only in the constructor, from a timeline
    // controller. Other keys and objects go to the base class.
    if (keyPath == kKXHoveredVersion && object == mObserved) {
        refreshFromVersion(static_cast<KXAbstractTimelineViewController*>(mObserved)->currentHoveredVideoVersion());
        return;
    }
    KPObject::observeValueForKeyPath(keyPath, object, change);
}

void KXTimelineNavigatorHUDContentView::refreshFromVersion(const KXVideoVersionRef& version)
{
    // Every value may be absent: a null version clears the card.
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    mName = clip ? clip->name() : QString();
    mDuration = clip ? clip->duration() : std::nullopt;
    mFps = clip ? clip->fps().value_or(0.0) : 0.0;
    const auto label = clip ? clip->labelColor() : std::nullopt;
    mLabelColor = label ? QColor::fromRgbF(label->red, label->green, label->blue, label->alpha) : QColor();
    // Clamped while still 64 bits wide, so a huge rating cannot wrap when it becomes an int.
    mRating = clip ? int(std::clamp<qint64>(clip->rating().value_or(0), 0, 5)) : 0;
    mFlagged = clip && clip->flag().value_or(false);
    setImage(kxTimelineNavigatorPoster(version));
    update();
}

// Leaves the poster alone; a caller that wants another picture calls setImage as well.
void KXTimelineNavigatorHUDContentView::setValues(const QString& name, std::optional<qint64> duration, double fps,
                                                  const QColor& labelColor, int rating, bool flagged)
{
    mName = name;
    mDuration = duration;
    mFps = fps;
    mLabelColor = labelColor;
    mRating = std::clamp(rating, 0, 5);
    mFlagged = flagged;
    update();
}

void KXTimelineNavigatorHUDContentView::setImage(const QImage& image)
{
    // A null image becomes the placeholder, so a cleared card still has a picture to take its size
    // from.
    mImage = image.isNull() ? KXVersionPoster::placeholderImage() : image;
    const QRectF r = calculateNewImageRect();
    // The width is enough to compare, since posters with a height are all scaled to 125 high. A
    // 400 by 250 poster is 200 wide, which makes the panel 210 wide and the card 200.
    if (r.width() != mImageRect.width()) {
        mImageRect = r;
        ++mResizes;
        // Only the nearest HUD window above the card is resized; without one, the card alone
        // changes size.
        for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
            if (auto* panel = dynamic_cast<KXHUDWindow*>(widget)) {
                panel->resize(int(std::ceil(r.width() + 10.0)), int(kWindowHeight));
                break;
            }
        }
        resize(int(std::ceil(r.width())), int(kViewHeight));
    }
    update();
}

QRectF KXTimelineNavigatorHUDContentView::calculateNewImageRect() const
{
    return kxNavigatorCardPosterRect(mImage.size(), QRectF(0, 0, width(), kViewHeight));
}

QString KXTimelineNavigatorHUDContentView::durationText() const
{
    return KUStringDuration::humanReadableStringForDuration(qint32(mDuration.value_or(0)), float(mFps));
}

void KXTimelineNavigatorHUDContentView::paintEvent(QPaintEvent*)
{
    // The nearest HUD window decides whether to paint; a card outside such a window is painted
    // without this check.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto* panel = dynamic_cast<KXHUDWindow*>(widget)) {
            if (!panel->isShownOnScreen())
                return;
            break;
        }
    QPainter painter(this);
    drawCard(painter);
}

void KXTimelineNavigatorHUDContentView::drawCard(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    // The card's numbers are y up from the view's bottom.
    const auto flip = [h](const QRectF& r) { return QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height()); };
    // Worked out again because setImage stores the rectangle for the card's width before its
    // resize: once a card goes from 222 to 200 wide, a 200 wide poster moves from x = 11 to 0.
    mImageRect = calculateNewImageRect();
    // In a card 165 high the poster's y of 40 flips to a top of 165 - 40 - 125 = 0, so it touches
    // the upper edge and the 40 below are left for text.
    painter.drawImage(flip(mImageRect), mImage);
    if (mLabelColor.isValid()) {
        QColor fill = mLabelColor;
        // Replaces the label's own alpha. The strip is painted before the texts so that they lie
        // on top of it.
        fill.setAlphaF(0.7f);
        QPainterPath strip;
        strip.addRoundedRect(flip(QRectF(mImageRect.x(), 20.0 - 1.0, mImageRect.width(), 18.0)), 4.0, 4.0);
        painter.fillPath(strip, fill);
    }
    const QFont font = kxCardFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(QColor::fromRgbF(0.99f, 0.99f, 0.99f, 1.0f));
    const QString duration = durationText();
    // The duration is measured first because it is shown whole; the name gets the width that is
    // left.
    const QSizeF d(metrics.horizontalAdvance(duration), metrics.height());
    painter.drawText(flip(QRectF(mImageRect.right() - d.width() - 2.0, 20.0, d.width(), d.height())), Qt::AlignLeft, duration);
    if (!mName.isEmpty()) {
        // The 6 is 3 left of the name, 2 right of the duration and 1 between them: a poster 200
        // wide with a duration of 50 leaves 144 for the name.
        const double room = mImageRect.width() - d.width() - 6.0;
        mDrawnName =
            kxNavigatorCardShortenedName(mName, room, [&](const QString& text) { return metrics.horizontalAdvance(text); });
        painter.drawText(flip(QRectF(mImageRect.x() + 3.0, 20.0, std::max(0.0, room), d.height())), Qt::AlignLeft, mDrawnName);
    }
    // The rating as stars, where the level indicator sits.
    const QRectF stars = flip(QRectF(mImageRect.x() + 3.0, -4.0 + 4.0, mImageRect.width(), d.height()));
    painter.setPen(QColor::fromRgbF(0.99f, 0.99f, 0.99f, 1.0f));
    // Filled stars and then hollow ones, five in all: a rating of 3 gives three and two. Both
    // counts stay at zero or above because each place that sets mRating clamps it to 0 to 5.
    painter.drawText(stars, Qt::AlignLeft | Qt::AlignVCenter,
                     QString(mRating, QChar(0x2605)) + QString(5 - mRating, QChar(0x2606)));
    const QPixmap badge = kxHUDArtwork(QStringLiteral("miniflagbadge.png"));
    if (!badge.isNull()) {
        // The badge is drawn faintly for an unflagged clip too. The opacity is put back afterwards
        // because the painter may belong to a caller that goes on drawing.
        painter.setOpacity(flagOpacity());
        const QSizeF g(badge.width() / badge.devicePixelRatio(), std::min<double>(d.height(), badge.height()));
        painter.drawPixmap(flip(QRectF(mImageRect.right() - g.width() - 2.0, 0, g.width(), g.height())), badge,
                           QRectF(0, 0, badge.width(), std::min<double>(badge.height(), g.height())));
        painter.setOpacity(1.0);
    }
}

QPointF kxNavigatorHUDOrigin(double mouseX, const QSizeF& card, const QRectF& navigator, const QRectF* fullscreenWindow)
{
    double x = mouseX - card.width() * 0.5;
    double y = 0;
    if (!fullscreenWindow) {
        // For a navigator at left 100, top 500 and 600 wide and a card of 232 by 175, y is 500 - 5
        // - 175 = 320. A pointer at 120 gives x = 4, moved to 100; one at 690 gives 574, moved to
        // 700 - 232 - 1 = 467. The right edge is checked last and wins when the card is the wider
        // one.
        y = navigator.top() - KXTimelineNavigatorHUDWindowController::kGap - card.height();
        if (x < navigator.left())
            x = navigator.left();
        if (navigator.left() + navigator.width() < x + card.width())
            x = navigator.left() + navigator.width() - card.width() - 1.0;
    } else {
        const QRectF& f = *fullscreenWindow;
        // Only the navigator's height counts here, measured up from the window's bottom: 1080 -
        // 100 - 5 - 175 = 800 for a navigator 100 high and a card 175 high.
        y = f.bottom() - navigator.height() - KXTimelineNavigatorHUDWindowController::kGap - card.height();
        if (x < f.left())
            x = f.left();
        if (f.left() + f.width() - card.width() < x)
            x = f.left() + f.width() - card.width() - 1.0;
    }
    return {x, y};
}

void KXTimelineNavigatorHUDWindowController::setHUDPosition()
{
    // Comes first because rehosting can change the panel's parent, and the pointer is mapped into
    // that parent's coordinates below.
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel || !panel->parentWidget())
        return;
    setHUDPositionForMouse(panel->parentWidget()->mapFromGlobal(QCursor::pos()));
}

void KXTimelineNavigatorHUDWindowController::setHUDPositionForMouse(const QPointF& mouse)
{
    // Repeated here because this method can also be called directly, without setHUDPosition.
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    const QRectF navigator = parentRectInHost();
    KXPlaybackViewProtocol* player = plawBackViewController();
    // Without a player the card is placed as outside full screen. In full screen the host's whole
    // rectangle serves as the window.
    const bool fullscreen = player && player->isFullscreen();
    const QRectF window = panel->parentWidget() ? QRectF(panel->parentWidget()->rect()) : QRectF();
    panel->move(kxNavigatorHUDOrigin(mouse.x(), panel->size(), navigator, fullscreen ? &window : nullptr).toPoint());
}

void KXTimelineNavigatorHUDWindowController::orderFrontPlaybackViewHUD()
{
    KXHUDWindowController::orderFrontPlaybackViewHUD();
    // Set after the base call, so that kLevel is the level in force on return.
    if (KXHUDWindow* panel = playbackViewHUD())
        panel->setLevel(kLevel);
}

void KXTimelineViewHUDWindowController::changeTimelineSuperview()
{
    KXAbstractTimelineViewController* timeline = KXAbstractTimelineViewController::sharedController();
    KXHUDWindow* panel = playbackViewHUD();
    if (!timeline || !panel)
        return;
    QWidget* view = timeline->view();
    if (!view)
        return;
    QWidget* host = playbackViewHUDContentPlaceholder() ? playbackViewHUDContentPlaceholder() : panel;
    // The layout is made once and used again by later calls.
    if (!host->layout()) {
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Adding the view to the layout moves it out of its former parent. Qt hides a widget whose
    // parent changes, hence the show() that follows.
    host->layout()->addWidget(view);
    view->show();
}

void KXTimelineViewHUDWindowController::setInitialPosition()
{
    rehostPanel();
    KXHUDWindow* panel = playbackViewHUD();
    if (!panel)
        return;
    // The move comes before the two calls below, so that the relative origin and the dragging
    // frame are worked out from the panel's new place.
    panel->move(parentRectInHost().topLeft().toPoint());
    setOriginOfHUDRelative(relativeOriginOfHUDFromAbsoluteOrigin());
    updateAbsoluteDraggingFrame();
}
