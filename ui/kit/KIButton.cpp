/*
 * Keeps a button's titles, colours and state and paints them over its artwork. The widget owns the
 * cell and pushes its enabled and pressed flags into it at every paint; the cell then draws the
 * bezel and centres the title on it. The widget's own titles reach the cell only in
 * awakeFromNib(), which builds a fresh cell, whereas setState() updates widget and cell together.
 * Titles and colours are stored per state, and the cell's setState() picks the one to show.
 */
#include "ui/kit/KIButton.h"

#include "platform/ui/KPTextDrawing.h"
#include "ui/kit/KIArtwork.h"
#include "ui/kit/KIArtworkImage.h"
#include "ui/kit/KIButtonDrawer.h"

#include <QPainter>

KIButtonCell::KIButtonCell() : mArtwork(KIArtwork::artworkWithName<KIButtonArtwork>(QStringLiteral("button"))) {}

KIButtonCell::~KIButtonCell() = default;

void KIButtonCell::setButtonArtwork(std::unique_ptr<KIButtonArtwork> artwork)
{
    // A null artwork is ignored, so the cell keeps the one it has; the drawing code dereferences
    // mArtwork without a test.
    if (artwork)
        mArtwork = std::move(artwork);
}

KIButtonCell::PerState* KIButtonCell::perState(qint64 state)
{
    // The cast only removes the const added by as_const, as this object is not const here. It
    // keeps the state mapping in a single switch.
    return const_cast<PerState*>(std::as_const(*this).perState(state));
}

const KIButtonCell::PerState* KIButtonCell::perState(qint64 state) const
{
    switch (state) {
    case 1:
        return &mOn;
    case 0:
        return &mOff;
    case -1:
        return &mMixed;
    default:
        return nullptr;
    }
}

void KIButtonCell::setState(qint64 state)
{
    mState = state;
    const PerState* entry = perState(state);
    // An unknown state is remembered in mState, but the shown title and the artwork stay with the
    // previous one.
    if (!entry)
        return;
    // A state without a title shows an empty one, not the title of the state before.
    mShownTitle = entry->title.value_or(KPAttributedString());
    mArtwork->setState(state);
}

void KIButtonCell::setTitle(const QString& title, qint64 state)
{
    PerState* entry = perState(state);
    if (!entry)
        return;
    // The characters are replaced, so the new title takes the old one's first attributes.
    const KPAttributedString current = entry->title.value_or(KPAttributedString());
    KPTextAttributes attributes = current.attributesAt(0);
    // Assigned even when no colour is stored, so the old title's own colour does not survive.
    attributes.foregroundColor = entry->color;
    KPTextShadow shadow;
    shadow.offsetX = 2.0;
    shadow.offsetY = 2.0;
    shadow.blurRadius = 3.0;
    if (entry->shadowColor)
        shadow.color = *entry->shadowColor;
    attributes.shadow = shadow;
    entry->title = KPAttributedString(title, attributes);
    // Titles of other states wait in their entries until setState() selects them.
    if (state == mState)
        mShownTitle = *entry->title;
}

void KIButtonCell::setAttributedTitle(const KPAttributedString& title, qint64 state)
{
    if (PerState* entry = perState(state)) {
        entry->title = title;
        if (state == mState)
            mShownTitle = title;
    }
}

void KIButtonCell::setTitleColor(const std::optional<KPColor>& color, qint64 state)
{
    PerState* entry = perState(state);
    if (!entry)
        return;
    entry->color = color;
    // Rebuilding goes through setTitle(), so a title with several attribute runs comes out with
    // the first run's attributes throughout, plus the shadow.
    if (entry->title)
        setTitle(entry->title->string(), state);
}

void KIButtonCell::setTitleShadowColor(const std::optional<KPColor>& color, qint64 state)
{
    PerState* entry = perState(state);
    if (!entry)
        return;
    entry->shadowColor = color;
    if (entry->title)
        setTitle(entry->title->string(), state);
}

std::optional<QString> KIButtonCell::titleForState(qint64 state) const
{
    const PerState* entry = perState(state);
    if (!entry || !entry->title)
        return std::nullopt;
    // An empty title is still a title: it answers an empty string, while nullopt means an unset
    // title or an unknown state.
    return entry->title->string();
}

std::optional<KPAttributedString> KIButtonCell::attributedTitleForState(qint64 state) const
{
    const PerState* entry = perState(state);
    return entry ? entry->title : std::nullopt;
}

std::optional<KPColor> KIButtonCell::titleColorForState(qint64 state) const
{
    const PerState* entry = perState(state);
    return entry ? entry->color : std::nullopt;
}

std::optional<KPColor> KIButtonCell::titleShadowColorForState(qint64 state) const
{
    const PerState* entry = perState(state);
    return entry ? entry->shadowColor : std::nullopt;
}

QRectF KIButtonCell::drawBezel(QPainter* painter, const QRectF& frame, const QWidget*)
{
    // Applied again because the artwork may have been replaced, or its state changed from outside,
    // since the last setState().
    setState(mState);
    QRectF rect = frame;
    // A 100 × 30 frame with an "on" image 22 points high gives a 100 × 22 bezel at the same top
    // left. The "on" height serves every state, so the button keeps its height when toggled.
    rect.setHeight(KIArtworkImage::pointSize(mArtwork->on).height());
    mArtwork->setHighlighted(mHighlighted);
    mArtwork->drawInRect(painter, rect, QPainter::CompositionMode_SourceOver, mEnabled ? 1.0 : 0.5);
    return rect;
}

QRectF KIButtonCell::drawTitle(QPainter* painter, const KPAttributedString& title, const QRectF& frame, const QWidget* view)
{
    setState(mState);
    QRectF moved = frame;
    // y grows downwards, so a positive offset raises the title: a top of 10 with an offset of 2
    // becomes 8. The size is unchanged.
    moved.moveTop(frame.y() - mArtwork->titleOffsetUp());
    return KIButtonDrawer::drawTitle(painter, title, moved, view);
}

void KIButtonCell::paint(QPainter* painter, const QRectF& frame, const QWidget* view)
{
    const QRectF bezel = drawBezel(painter, frame, view);
    // Given the bezel rather than the frame, so that the title is centred on the artwork even when
    // the widget is taller.
    drawTitle(painter, mShownTitle, bezel, view);
}

KIButton::KIButton(QWidget* parent) : QAbstractButton(parent), mCell(std::make_unique<KIButtonCell>()) {}

KIButton::~KIButton() = default;

void KIButton::setAttributedTitle(const KPAttributedString& title)
{
    // Only stored on the widget; the cell receives it at the next awakeFromNib().
    mTitle = title;
    setText(title.string());
}

void KIButton::setAttributedAlternateTitle(const KPAttributedString& title)
{
    mAlternateTitle = title;
}

void KIButton::setState(qint64 state)
{
    if (state == -1 && !mAllowsMixedState)
        state = 1;
    mState = state;
    // QAbstractButton ignores this unless the button is checkable; painting follows the state
    // given to the cell.
    setChecked(state == 1);
    mCell->setState(state);
    update();
}

void KIButton::awakeFromNib()
{
    // The new cell loads its own "button" artwork, so a different background artwork has to be set
    // after this call.
    auto cell = std::make_unique<KIButtonCell>();
    cell->setEnabled(isEnabled());
    // The title's first colour becomes every state's title colour.
    const std::optional<KPColor> color = mTitle.isEmpty() ? std::nullopt : mTitle.attributesAt(0).foregroundColor;
    // Colours go in before titles: with no title yet they are merely stored. The other way round,
    // each would rebuild its title through setTitle() and lose the attributes it came with.
    for (qint64 state : {1, 0, -1})
        cell->setTitleColor(color, state);
    cell->setAttributedTitle(mTitle, 1);
    cell->setAttributedTitle(mTitle, -1);
    cell->setAttributedTitle(mAlternateTitle.isEmpty() ? mTitle : mAlternateTitle, 0);
    cell->setState(mState);
    mCell = std::move(cell);
    update();
}

KIButtonArtwork* KIButton::backgroundArtwork() const
{
    return mCell->buttonArtwork();
}

void KIButton::setBackgroundArtwork(std::unique_ptr<KIButtonArtwork> artwork)
{
    mCell->setButtonArtwork(std::move(artwork));
    update();
}

QSize KIButton::sizeHint() const
{
    const QSizeF title = KPTextDrawing::size(mCell->attributedTitle());
    const double height = KIArtworkImage::pointSize(mCell->buttonArtwork()->on).height();
    // The width is cut to whole points before the padding: 57.8 gives 57 + 24 = 81. Without an
    // "on" image the point height is -1, so 22 is used.
    return QSize(int(title.width()) + 24, height > 0 ? int(height) : 22);
}

void KIButton::nextCheckState()
{
    // Qt calls this on a click. On goes to off, while off and mixed both go to on, so clicking
    // never leads to the mixed state.
    setState(mState == 1 ? 0 : 1);
}

void KIButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    mCell->setEnabled(isEnabled());
    mCell->setHighlighted(isDown());
    mCell->paint(&painter, QRectF(rect()), this);
}
