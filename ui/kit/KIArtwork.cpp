/*
 * Turns a base name into a set of pixmaps plus cap insets and draws them. Loading looks each
 * element name up through KIArtworkImage and reads the caps from the property list of the base
 * name; drawing hands one pixmap and the caps to a KIArtworkImage part-drawing function. Loading
 * comes before drawing, because a null pixmap draws nothing. The virtual copy() lets an artwork be
 * duplicated through a base pointer with its own kind kept.
 */
#include "ui/kit/KIArtwork.h"

#include "ui/kit/KIArtworkImage.h"

namespace {

// The order of the names is the order of preference: the lookup stops at the first name that gives
// an image, and a null pixmap results when none does.
QPixmap firstImage(std::initializer_list<QString> names)
{
    for (const QString& name : names) {
        const QPixmap image = KIArtworkImage::imageNamed(name);
        if (!image.isNull())
            return image;
    }
    return {};
}

QString elementName(const QString& base, const QString& element)
{
    return base + QLatin1Char('_') + element;
}

} // namespace

KIArtwork::~KIArtwork() = default;

void KIArtwork::loadImagesWithName(const QString& name)
{
    mImage = KIArtworkImage::imageNamed(name);
    // Without a list the caps stay as they were, whereas the image above is replaced even by a
    // null one.
    if (const auto list = KIArtworkImage::propertyListNamed(name))
        mCapInsets = kiCapInsets(*list);
}

std::unique_ptr<KIArtwork> KIArtwork::copy() const
{
    auto artwork = std::make_unique<KIArtwork>();
    artwork->mImage = mImage;
    artwork->mCapInsets = mCapInsets;
    return artwork;
}

void KIArtwork::drawInRect(QPainter* painter, const QRectF& rect, QPainter::CompositionMode operation, double fraction) const
{
    if (mImage.isNull())
        return;
    KIArtworkImage::drawNinePartImage(painter, mImage, rect, mCapInsets, operation, fraction);
}

void KIButtonArtwork::loadImagesWithName(const QString& name)
{
    const QString onName = name + QStringLiteral("_on");
    const QString onHName = name + QStringLiteral("_on_h");
    const QString offName = name + QStringLiteral("_off");
    const QString offHName = name + QStringLiteral("_off_h");
    const QString mixedName = name + QStringLiteral("_mixed");
    const QString mixedHName = name + QStringLiteral("_mixed_h");
    on = firstImage({onName});
    on_h = firstImage({onHName, onName});
    off = firstImage({offName});
    off_h = firstImage({offHName, offName});
    mixed = firstImage({mixedName, onName});
    // The fallback keeps the state before the highlight. For "button" with "button_mixed" but no
    // "button_mixed_h", the plain mixed image is used rather than "button_on_h"; with neither, the
    // on images stand in.
    mixed_h = firstImage({mixedHName, mixedName, onHName, onName});
    if (const auto list = KIArtworkImage::propertyListNamed(name)) {
        setCapInsets(kiCapInsets(*list));
        // A list without "textShift" gives 0, so the title is not moved.
        mTitleOffsetUp = kiCapValue(list->value(QStringLiteral("textShift")));
    }
}

std::unique_ptr<KIArtwork> KIButtonArtwork::copy() const
{
    // The copy constructor also carries the state, the highlight and the title offset over.
    auto artwork = std::make_unique<KIButtonArtwork>(*this);
    return artwork;
}

QPixmap KIButtonArtwork::currentImage() const
{
    if (mState == 1)
        return mHighlighted ? on_h : on;
    if (mState == 0)
        return mHighlighted ? off_h : off;
    if (mState == -1)
        return mHighlighted ? mixed_h : mixed;
    // A state outside 1, 0 and -1 selects a null pixmap, so nothing is drawn for it.
    return {};
}

void KIButtonArtwork::drawInRect(QPainter* painter, const QRectF& rect, QPainter::CompositionMode operation,
                                 double fraction) const
{
    KIArtworkImage::drawHorizontalThreePartImage(painter, currentImage(), rect, capInsets(), operation, fraction);
}

void KIBasicSliderArtwork::loadImagesWithName(const QString& name)
{
    track = firstImage({elementName(name, kTrack)});
    tickMark = firstImage({elementName(name, kTickMark)});
    thumb = firstImage({elementName(name, kThumb)});
    // Falling back to the plain thumb keeps the knob visible while it is highlighted.
    thumb_h = firstImage({elementName(name, kThumbHighlighted), elementName(name, kThumb)});
    loadPropertyListWithName(name);
}

void KIBasicSliderArtwork::loadPropertyListWithName(const QString& name)
{
    const auto list = KIArtworkImage::propertyListNamed(name);
    if (!list)
        return;
    KIEdgeInsets caps;
    caps.left = kiCapValue(list->value(QStringLiteral("leftCap")));
    caps.right = kiCapValue(list->value(QStringLiteral("rightCap")));
    setCapInsets(caps);
    // Kept whole, so entries other than the two caps can still be read through insetsDictionary().
    mInsetsDictionary = *list;
}

// Subclass copies call this on their new object first, then add the pixmaps that only they have.
void KIBasicSliderArtwork::copyInto(KIBasicSliderArtwork& copy) const
{
    copy.setImage(image());
    copy.setCapInsets(capInsets());
    copy.thumb = thumb;
    copy.thumb_h = thumb_h;
    copy.track = track;
    copy.tickMark = tickMark;
    copy.mInsetsDictionary = mInsetsDictionary;
}

std::unique_ptr<KIArtwork> KIBasicSliderArtwork::copy() const
{
    auto artwork = std::make_unique<KIBasicSliderArtwork>();
    copyInto(*artwork);
    return artwork;
}

void KISliderArtwork::loadImagesWithName(const QString& name)
{
    // Also reads the property list, so the caps are set before the circular pieces are looked up.
    KIBasicSliderArtwork::loadImagesWithName(name);
    circularIndicator = firstImage({name + QStringLiteral("_circularIndicator")});
    circularShadowInside = firstImage({name + QStringLiteral("_circularShadowInside")});
    circularBody = firstImage({name + QStringLiteral("_circularBody")});
    circularShadow = firstImage({name + QStringLiteral("_circularShadow")});
}

std::unique_ptr<KIArtwork> KISliderArtwork::copy() const
{
    auto artwork = std::make_unique<KISliderArtwork>();
    copyInto(*artwork);
    artwork->circularIndicator = circularIndicator;
    artwork->circularShadowInside = circularShadowInside;
    artwork->circularBody = circularBody;
    artwork->circularShadow = circularShadow;
    return artwork;
}

void KISliderArtwork::drawInRect(QPainter* painter, const QRectF& rect, QPainter::CompositionMode operation,
                                 double fraction) const
{
    // With a missing or zero left or right cap the track is not drawn at all.
    KIArtworkImage::drawThreePartImage(painter, track, rect, capInsets(), isVertical(), operation, fraction);
}
