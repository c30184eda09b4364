/*
 * Paints one cell of the versions grid and turns mouse presses on it into actions. The geometry
 * functions work with y pointing up from the cell's bottom left, and flipped() converts their
 * results right before painting. paint() gets the item's properties and passes them to drawItem,
 * which also writes back where the poster lies and whether the fold button is shown; editorEvent
 * uses both to decide what was hit, so the button reacts only after a first paint. Costly parts
 * such as scaled posters, badges and laid-out texts are cached under keys made of what they are
 * drawn from.
 */
#include "app/browser/KXBrowserItemPrototypeView.h"

#include "app/browser/KXBrowserCollectionViewItem.h"
#include "app/browser/KXVersionCollectionView.h"
#include "app/browser/KXVersionStacks.h"
#include "extensions/appkit/KUImageExtensions.h"
#include "extensions/foundation/KUDurationFormatter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPFonts.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "ui/kit/KIColorizer.h"

#include <QFile>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStaticText>
#include <array>
#include <cmath>
#include <functional>

namespace KXBrowserItemGeometry {

QRectF contentRect(const QRectF& bounds)
{
    return bounds.adjusted(5, 5, -5, -5);
}

// Fits the image into the content area, keeping its proportions and enlarging small images. It
// reserves 8 at each side, 8 above and 44 below, where the name line and label go. In a 200 x 200
// cell a 320 x 180 image has 174 x 138 to fill: the scale is min(0.544, 0.767), the size 174 x
// 97.9, and the origin (13, 69.1).
QRectF posterRect(const QRectF& bounds, const QSizeF& imageSize)
{
    const QRectF c = contentRect(bounds);
    const qreal aw = c.width() - 16;
    const qreal ah = c.height() - 52;
    // Avoids dividing by zero; the empty rectangle still has a sensible position.
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return QRectF(c.x() + 8, c.y() + 44, 0, 0);
    const qreal scale = std::min(aw / imageSize.width(), ah / imageSize.height());
    const qreal w = imageSize.width() * scale;
    const qreal h = imageSize.height() * scale;
    return QRectF(c.x() + (aw - w) * 0.5 + 4 + 4, c.y() + (ah - h) * 0.5 + 4 + 4 + 36, w, h);
}

// The lower right corner of the poster as y points up, 4 in from both edges.
QRectF stackIconRect(const QRectF& poster)
{
    return QRectF(poster.right() - 29, poster.y() + 4, 25, 16);
}

// setY moves one edge and leaves the opposite one, so the height grows by 36 to take in the name
// line. A poster at (13, 69) of 174 x 98 gives (9, 29) of 182 x 142. The final half pixel puts a
// line of width 1 onto whole pixels.
QRectF selectionFrame(const QRectF& poster)
{
    QRectF frame = poster.adjusted(-4, -4, 4, 4);
    frame.setY(frame.y() - 36); // keeps the top: 36 more at the bottom
    return frame.translated(0.5, 0.5);
}

QRectF shadowRect(const QRectF& poster)
{
    return poster.adjusted(-7, -7, 7, 7).translated(0, -2);
}

QRectF labelRect(const QRectF& poster)
{
    return QRectF(poster.x(), poster.y() - 20, poster.width(), 16);
}

// Shares one text line with nameRect, and the two meet exactly. For a poster from 13 to 187 and a
// duration 30 wide, the name runs from 17 to 155 and the duration starts at 155. Change the
// offsets in both or they will overlap.
QRectF durationRect(const QRectF& poster, qreal durationWidth)
{
    return QRectF(poster.right() - durationWidth - 2, poster.y() - 21, durationWidth, 16);
}

QRectF nameRect(const QRectF& poster, qreal durationWidth)
{
    return QRectF(poster.x() + 4, poster.y() - 21, poster.width() - durationWidth - 6, 16);
}

QRectF stripRect(const QRectF& poster)
{
    return QRectF(poster.x(), poster.y(), 20, poster.height());
}

QPointF stripIconOrigin(const QRectF& poster, const QSizeF& iconSize)
{
    return QPointF(poster.x() + 2, poster.y() + poster.height() / 2 - iconSize.height() / 2);
}

QPointF flagOrigin(const QRectF& poster)
{
    return QPointF(poster.x() + 5, poster.y() + 9);
}

// Gives at least one point, because a rating of 0 is drawn as a single symbol of its own. A rating
// of 3 gives points 5, 20 and 35 from the poster's left edge.
QList<QPointF> ratingOrigins(const QRectF& poster, int rating)
{
    const QPointF origin(poster.x() + 5, poster.y() + 7);
    QList<QPointF> origins;
    for (int i = 0; i < std::max(rating, 1); ++i)
        origins.append(QPointF(origin.x() + (rating > 0 ? 15.0 * i : 0.0), origin.y() + 2));
    return origins;
}

// The icon is scaled to a height of 14 and the badge grows with its text, but is at least 18 wide.
// With a square icon and text 7 wide, s is 18 and the width is 7 + 6 + 18 = 31, which leaves 3
// free on both sides of the text. An icon without height takes no width.
Badge resourceBadge(const QRectF& poster, int position, const QSizeF& textSize, const QSizeF& iconSize)
{
    const qreal iconWidth = iconSize.height() > 0 ? 14.0 * iconSize.width() / iconSize.height() : 0.0;
    const qreal s = iconWidth + 4;
    const qreal bw = std::max(textSize.width() + 6 + s, 18.0);
    const qreal y = poster.y() + poster.height() - 7 - 18;
    qreal x = poster.x() + 5;
    if (position == KXResourceBadgePositionRight)
        x = poster.x() + poster.width() - 5 - bw;
    else if (position == KXResourceBadgePositionCenter)
        x = poster.x() + (poster.width() - bw) * 0.5;
    Badge badge;
    badge.rect = QRectF(x, y, bw, 18);
    badge.textOrigin = QPointF(x + s + (bw - (s + textSize.width())) * 0.5, y + 9 - textSize.height() * 0.5 + 1);
    badge.iconRect = QRectF(x + 4, y + 2, iconWidth, 14);
    return badge;
}

// Each round drops the last two characters and adds an ellipsis, so the text gets one shorter:
// "Sunset", "Suns…", "Sun…". This ends at two characters at the latest, even if those are still
// too wide.
QString truncatedName(const QString& name, const QFontMetricsF& metrics, qreal maxWidth)
{
    QString text = name;
    bool shortened = false;
    while (metrics.horizontalAdvance(text) > maxWidth && text.size() > 2) {
        text = text.left(text.size() - 2) + QStringLiteral("…");
        shortened = true;
    }
    // Removes a space left in front of the ellipsis, so "Day …" becomes "Day…".
    if (shortened && text.size() >= 2 && text.at(text.size() - 2) == QLatin1Char(' '))
        text.remove(text.size() - 2, 1);
    return text;
}

namespace {
// Arc from the current point towards corner, then on towards next, with the radius (the
// tangent arc of a right-angled corner, as a cubic).
void kxAppendArc(QPainterPath& path, const QPointF& corner, const QPointF& next, qreal radius)
{
    // The path needs a current point, and both legs should be at least as long as the radius. From
    // (0, 0) with corner (10, 0), next (10, 10) and radius 5, it draws a line to (5, 0) and a
    // curve to (10, 5).
    const QPointF from = path.currentPosition();
    auto unit = [](const QPointF& v) {
        const qreal length = std::hypot(v.x(), v.y());
        // Two equal points have no direction; a zero vector avoids a division by zero.
        return length > 0 ? v / length : QPointF();
    };
    const QPointF in = unit(corner - from);
    const QPointF out = unit(next - corner);
    const QPointF start = corner - in * radius;
    const QPointF end = corner + out * radius;
    // The usual control-point distance for approximating a quarter circle with a cubic curve.
    constexpr qreal kappa = 0.5522847498;
    path.lineTo(start);
    path.cubicTo(start + in * radius * kappa, end - out * radius * kappa, end);
}

struct KXBandPoints
{
    // kxBandPoints fills these by position, so the order here and there must match. "t" is the
    // larger y.
    QPointF bl, lm, tl, tm, tr, rm, br, bm;
};

// Counter-clockwise from the bottom left, y up: QRectF's top() is the minimum y.
KXBandPoints kxBandPoints(const QRectF& b, qreal shift)
{
    const qreal minX = b.left() + shift, maxX = b.right() + shift;
    const qreal minY = b.top() + shift, maxY = b.bottom() + shift;
    const qreal midX = b.center().x() + shift, midY = b.center().y() + shift;
    return {{minX, minY}, {minX, midY}, {minX, maxY}, {midX, maxY}, {maxX, maxY}, {maxX, midY}, {maxX, minY}, {midX, minY}};
}

// The band reaches the cell's edge wherever the stack goes on, so the bands of adjoining cells
// join up. In a cell 200 wide the first runs from 5 to 200, a middle one from 0 to 200 and the
// last from 0 to 195. Other styles give a null rectangle, which the callers take as "no band".
QRectF kxBandRect(const QRectF& bounds, int style)
{
    const qreal x = bounds.x(), y = bounds.y(), w = bounds.width(), h = bounds.height();
    if (style == KXStackStyleFirst)
        return QRectF(x + 5, y + 5, w - 5, h - 10);
    if (style == KXStackStyleMiddle)
        return QRectF(x, y + 5, w, h - 10);
    if (style == KXStackStyleLast)
        return QRectF(x, y + 5, w - 5, h - 10);
    return {};
}
constexpr qreal kBandRadius = 5;
} // namespace

// Rounds the outer ends of a stack only: the left side of the first cell and the right side of the
// last.
QPainterPath stackBandFillPath(const QRectF& bounds, int stackStyle)
{
    const QRectF band = kxBandRect(bounds, stackStyle);
    QPainterPath path;
    if (band.isNull())
        return path;
    const KXBandPoints p = kxBandPoints(band, 0);
    if (stackStyle == KXStackStyleFirst) {
        // Starts in the middle of the left edge, so that both corners can be rounded from a point
        // on a straight side.
        path.moveTo(p.lm);
        kxAppendArc(path, p.tl, p.tm, kBandRadius);
        path.lineTo(p.tr);
        path.lineTo(p.br);
        kxAppendArc(path, p.bl, p.lm, kBandRadius);
        path.lineTo(p.lm);
    } else if (stackStyle == KXStackStyleMiddle) {
        path.addRect(band);
    } else {
        path.moveTo(p.tl);
        kxAppendArc(path, p.tr, p.rm, kBandRadius);
        kxAppendArc(path, p.br, p.bm, kBandRadius);
        path.lineTo(p.bl);
    }
    path.closeSubpath();
    return path;
}

// Leaves the path open at the sides where the stack continues, or a line would separate
// neighbouring cells. The moveTo calls skip those sides. The points are shifted by half a unit so
// that the thin line falls inside a pixel row, not between two.
QPainterPath stackBandOutlinePath(const QRectF& bounds, int stackStyle)
{
    const QRectF band = kxBandRect(bounds, stackStyle);
    QPainterPath path;
    if (band.isNull())
        return path;
    const KXBandPoints p = kxBandPoints(band, -0.5);
    if (stackStyle == KXStackStyleFirst) {
        path.moveTo(p.lm);
        kxAppendArc(path, p.tl, p.tm, kBandRadius);
        path.lineTo(p.tr);
        path.moveTo(p.br);
        kxAppendArc(path, p.bl, p.lm, kBandRadius);
        path.lineTo(p.lm);
    } else if (stackStyle == KXStackStyleMiddle) {
        path.moveTo(p.tl);
        path.lineTo(p.tr);
        path.moveTo(p.bl);
        path.lineTo(p.br);
    } else {
        path.moveTo(p.tl);
        kxAppendArc(path, p.tr, p.rm, kBandRadius);
        path.lineTo(p.rm);
        path.moveTo(p.rm);
        kxAppendArc(path, p.br, p.bm, kBandRadius);
        path.lineTo(p.bl);
    }
    return path;
}

// Converts between y up and y down, and is its own inverse. The height is subtracted too because
// the origin moves to the opposite edge: in a cell 200 high, y 69 with height 98 becomes 33.
QRectF flipped(const QRectF& rect, qreal itemHeight)
{
    return QRectF(rect.x(), itemHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipped(const QPointF& point, qreal itemHeight)
{
    return QPointF(point.x(), itemHeight - point.y());
}

QPainterPath flipped(const QPainterPath& path, qreal itemHeight)
{
    return QTransform(1, 0, 0, -1, 0, itemHeight).map(path);
}

} // namespace KXBrowserItemGeometry

using namespace KXBrowserItemGeometry;

namespace {
const QColor kKXItemText = QColor::fromRgbF(0.99f, 0.99f, 0.99f, 1.0f);

// Both extensions are four characters long, which chop(4) relies on. A name without an extension,
// such as "miniflagbadge", comes back unchanged.
QString kxImageBaseName(QString name)
{
    for (const char* extension : {".png", ".jpg"})
        if (name.endsWith(QLatin1String(extension)))
            name.chop(4);
    return name;
}

// Draws a whole image with its bottom left at a y-up point.
void kxDrawImageAt(QPainter& painter, const QPixmap& image, const QPointF& origin, qreal itemHeight, qreal opacity = 1.0)
{
    if (image.isNull())
        return;
    // The target uses the logical size, so a high-density pixmap is not drawn too large, while the
    // source rectangle below counts real pixels.
    const QSizeF size = image.deviceIndependentSize();
    // Opacity is set to 1 afterwards and not restored, so callers must not depend on another
    // value.
    painter.setOpacity(opacity);
    painter.drawPixmap(flipped(QRectF(origin, size), itemHeight), image, QRectF(image.rect()));
    painter.setOpacity(1.0);
}
} // namespace

// Drawn parts kept for copying. Their keys hold everything they are drawn from, so none goes
// stale; each cache is emptied when it grows past its bound.
struct KXBrowserItemPrototypeView::Parts
{
    static constexpr qsizetype kMaxPixmaps = 400;
    static constexpr qsizetype kMaxTexts = 4000;
    enum Kind { Poster, Badge, Name, Duration, BadgeNumber };
    // What a part is drawn from: its kind, up to four numbers and a text.
    struct Key
    {
        int kind = 0;
        // draw() overwrites the last number with the pixel offset and device ratio, so callers
        // that go through it have the first three for themselves.
        std::array<qint64, 4> numbers{};
        QString text;
        bool operator==(const Key& other) const
        {
            return kind == other.kind && numbers == other.numbers && text == other.text;
        }
    };
    friend size_t qHash(const Key& key, size_t seed = 0)
    {
        // Mixes the same fields that operator== compares, and has to be extended along with it.
        return qHashMulti(seed, key.kind, key.numbers[0], key.numbers[1], key.numbers[2], key.numbers[3], key.text);
    }
    // A length in the keys: to a thousandth.
    static qint64 length(qreal value) { return qRound64(value * 1000); }

    struct Text
    {
        QStaticText text;
        qreal width = 0;
    };
    QHash<Key, QPixmap> pixmaps;
    QHash<Key, Text> texts;

    // A text laid out once in the font.
    const Text& text(const Key& key, const QFont& font, const std::function<QString()>& make)
    {
        // The returned reference points into the hash and may become invalid at the next
        // insertion, so use it before asking for another text. The font is not in the key; a kind
        // must therefore stay with one font.
        auto found = texts.constFind(key);
        if (found != texts.constEnd())
            return *found;
        if (texts.size() >= kMaxTexts)
            texts.clear();
        Text laidOut;
        laidOut.text.setTextFormat(Qt::PlainText);
        laidOut.text.setText(make());
        // Does the layout now, for an untransformed painter. The text should later be drawn with
        // the same font, or it is laid out again.
        laidOut.text.prepare(QTransform(), font);
        laidOut.width = QFontMetricsF(font).horizontalAdvance(laidOut.text.text());
        return *texts.insert(key, laidOut);
    }

    // Draws what draw() paints into the y-down rectangle (draw's origin at its top left). Under a
    // whole-pixel translation the drawing is kept as a pixmap that starts at the pixel below the
    // rectangle's corner, so that a copy lands on the pixels direct drawing would touch.
    void draw(QPainter& painter, Key key, const QRectF& rect, const std::function<void(QPainter&)>& draw)
    {
        // A kept pixmap matches direct drawing only when it can be copied pixel for pixel;
        // scaling, rotation or a fractional shift rules that out.
        const QTransform& transform = painter.transform();
        const bool wholePixels = transform.type() <= QTransform::TxTranslate &&
                                 transform.dx() == std::floor(transform.dx()) && transform.dy() == std::floor(transform.dy());
        if (!wholePixels || !painter.device()) {
            painter.save();
            painter.translate(rect.topLeft());
            draw(painter);
            painter.restore();
            return;
        }
        // Splits the position into a whole pixel, where the copy goes, and a fraction, which is
        // drawn into the pixmap: x 12.25 gives 12 and 0.25.
        const QPointF corner(std::floor(rect.x()), std::floor(rect.y()));
        const QPointF offset = rect.topLeft() - corner;
        const qreal ratio = painter.device()->devicePixelRatioF();
        // Packs both fractions and the device ratio, in 64ths, into one number: 0.25 becomes 16
        // and a ratio of 2 becomes 128. The same part at another fraction is a different picture
        // because its edges are smoothed differently.
        key.numbers[3] =
            (qint64(qRound(offset.x() * 64)) << 40) | (qint64(qRound(offset.y() * 64)) << 32) | qint64(qRound(ratio * 64));
        auto found = pixmaps.constFind(key);
        if (found == pixmaps.constEnd()) {
            if (pixmaps.size() >= kMaxPixmaps)
                pixmaps.clear();
            // One extra pixel leaves room for smoothed edges. A width of 30.4 at offset 0.25 gives
            // 31 + 1 = 32, which is 64 real pixels at a ratio of 2.
            const QSize size(int(std::ceil(rect.width() + offset.x())) + 1, int(std::ceil(rect.height() + offset.y())) + 1);
            QPixmap part(size * ratio);
            part.setDevicePixelRatio(ratio);
            part.fill(Qt::transparent);
            QPainter partPainter(&part);
            // Without the same hints the kept part would look different from one drawn directly.
            partPainter.setRenderHints(painter.renderHints());
            partPainter.translate(offset);
            draw(partPainter);
            // Painting has to end before the pixmap is copied into the hash.
            partPainter.end();
            found = pixmaps.insert(key, part);
        }
        // A 1:1 copy needs no smooth filtering, and without it the raster engine blends the
        // pixmap in one pass instead of span by span on its thread pool.
        const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
        if (smooth)
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawPixmap(corner, *found);
        if (smooth)
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
};

KXBrowserItemPrototypeView::KXBrowserItemPrototypeView(KXVersionCollectionView* grid)
    : QStyledItemDelegate(grid), mGrid(grid),
      mShadowFill(KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>()),
      mParts(std::make_unique<Parts>())
{
    // A colour that cannot be found or converted gives an invalid QColor, so a dark grey takes its
    // place.
    if (!mShadowFill.isValid())
        mShadowFill = QColor(45, 45, 45);
}

// Defined here, where Parts is a complete type, as unique_ptr needs that to delete it.
KXBrowserItemPrototypeView::~KXBrowserItemPrototypeView() = default;

KXVersionCollectionView* KXBrowserItemPrototypeView::grid() const
{
    return mGrid;
}

// The font is looked up once; if the named one is not available, the system font of the same size
// is used.
QFont KXBrowserItemPrototypeView::textFont()
{
    static const QFont font = KPFonts::fontNamed(QStringLiteral("Lucida Grande"), 11).value_or(KPFonts::systemFont(11));
    return font;
}

QFont KXBrowserItemPrototypeView::badgeFont()
{
    static const QFont font = KPFonts::fontNamed(QStringLiteral("Lucida Grande"), 12).value_or(KPFonts::systemFont(12));
    return font;
}

// The rate is rounded first, so 23.976 counts as 24. A negative duration is treated as 0, because
// the conversion to unsigned would turn it into a huge number.
QString KXBrowserItemPrototypeView::durationText(qint32 duration, float fps)
{
    KXDurationFormatter formatter(KXDurationFormatter::ShortStyle);
    formatter.setMaximumNumberOfUnits(1);
    formatter.setMinimumNumberOfUnits(1);
    formatter.setFps(std::round(double(fps)));
    return formatter.stringFromFrames(quint64(std::max(duration, 0)));
}

// Tries the registered images first, then the version placeholder for the unknown poster, then the
// application's resources. The unknown poster finally falls back to a plain grey picture, so
// drawItem can count on getting one.
QPixmap KXBrowserItemPrototypeView::itemImage(const QString& name)
{
    // Kept for the process and never destroyed: pixmaps must not outlive the application object.
    static auto* cache = new QHash<QString, QPixmap>;
    const auto found = cache->constFind(name);
    if (found != cache->constEnd())
        return *found;
    QImage image = KUImageExtensions::registeredImageNamed(name);
    if (image.isNull() && name == QLatin1String("unknown_poster.jpg"))
        image = KXVersionPoster::placeholderImage();
    if (image.isNull()) {
        const QString path = QStringLiteral(":/shell/images/%1.png").arg(kxImageBaseName(name));
        if (QFile::exists(path))
            image = QImage(path);
    }
    if (image.isNull() && name == QLatin1String("unknown_poster.jpg")) {
        image = QImage(320, 180, QImage::Format_RGB32);
        image.fill(QColor(70, 70, 70));
    }
    const QPixmap pixmap = QPixmap::fromImage(image);
    // Failures are kept as well: a missing image is not searched for again, and one registered
    // later under that name is not picked up.
    cache->insert(name, pixmap);
    return pixmap;
}

QSize KXBrowserItemPrototypeView::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return kItemSize;
}

QPixmap KXBrowserItemPrototypeView::shadowFor(const QSizeF& posterSize) const
{
    // Sizes that round to the same whole numbers share one shadow.
    const QSize key = posterSize.toSize();
    auto found = mShadows.constFind(key);
    if (found != mShadows.constEnd())
        return *found;
    // Black at 0.7 blurred by 7: rings fading outwards, drawn once per poster size.
    QPixmap shadow(key + QSize(2 * kShadowBlur, 2 * kShadowBlur));
    shadow.fill(Qt::transparent);
    QPainter painter(&shadow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF poster(kShadowBlur, kShadowBlur, key.width(), key.height());
    // The rings overlap, so the darkness builds up towards the poster: the outermost band gets one
    // layer at 0.14, while next to the poster four layers add up to about 0.45. The largest ring
    // fills the pixmap's margin exactly.
    for (int ring = 4; ring >= 1; --ring) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.7 / 5.0));
        const qreal grow = ring * kShadowBlur / 4.0;
        painter.drawRoundedRect(poster.adjusted(-grow, -grow, grow, grow), grow, grow);
    }
    painter.end();
    // Tested before inserting, and the local copy is what gets returned, so clearing cannot affect
    // the result.
    if (mShadows.size() > 256)
        mShadows.clear();
    mShadows.insert(key, shadow);
    return shadow;
}

void KXBrowserItemPrototypeView::drawPoster(QPainter& painter, const QPixmap& image, const QRectF& poster) const
{
    const QRectF backing = shadowRect(poster).translated(0, 4); // y-down: moved down by 2
    // Everything that affects the picture is in the key: image, width, and height packed with the
    // fill colour. The position is left out because drawing is relative to the backing.
    const Parts::Key key{
        Parts::Poster,
        {image.cacheKey(), Parts::length(poster.width()), Parts::length(poster.height()) << 32 | mShadowFill.rgba()}};
    mParts->draw(painter, key, backing, [&](QPainter& part) {
        // This is (7, 5): the backing starts 7 to the left of the poster and 7 - 2 = 5 above it.
        const QPointF at = poster.topLeft() - backing.topLeft();
        part.fillRect(QRectF(QPointF(0, 0), backing.size()), mShadowFill);
        part.drawPixmap(at + QPointF(-kShadowBlur, 2 - kShadowBlur), shadowFor(poster.size()));
        const QSize target = poster.size().toSize();
        // Smooth scaling is the expensive step, and it runs only when the part is not kept yet. An
        // empty target is excluded because scaling to it would give a null pixmap.
        part.drawPixmap(at, image.size() == target || target.isEmpty()
                                ? image
                                : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    });
}

// Drawing is moved so that the cell's corner is (0, 0). Without an item the properties come from
// the model as a local copy, so what drawItem writes back is lost and no fold button appears.
void KXBrowserItemPrototypeView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    auto* item = static_cast<KXBrowserCollectionViewItem*>(index.data(KXBrowserItemRole).value<void*>());
    painter->save();
    painter->translate(option.rect.topLeft());
    if (item) {
        item->view(); // fills the properties on first use
        drawItem(*painter, option.rect.size(), item->properties(), &item->stackIconCell());
    } else {
        auto properties = index.data(KXBrowserItemPropertiesRole).value<KXBrowserItemPrototypeProperties>();
        drawItem(*painter, option.rect.size(), properties, nullptr);
    }
    painter->restore();
}

// The order of the steps is the stacking order: band, poster, selection frame, strip, label,
// button, texts, active frame, badges. p is changed on the way, and cell may be null.
void KXBrowserItemPrototypeView::drawItem(QPainter& painter, const QSizeF& size, KXBrowserItemPrototypeProperties& p,
                                          KXStackIconCell* cell) const
{
    const qreal H = size.height();
    const QRectF bounds(QPointF(0, 0), size);
    painter.setRenderHint(QPainter::Antialiasing);
    if (p.image.isNull())
        p.image = itemImage(QStringLiteral("unknown_poster.jpg"));
    const QRectF poster = posterRect(bounds, p.image.deviceIndependentSize());
    // Stored with y pointing up, as editorEvent expects it.
    p.imageRect = poster;

    if (const QPainterPath band = stackBandFillPath(bounds, p.stackStyle); !band.isEmpty()) {
        painter.save();
        painter.fillPath(flipped(band, H), QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f));
        painter.setPen(QPen(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(flipped(stackBandOutlinePath(bounds, p.stackStyle), H));
        painter.restore();
    }

    if (!p.image.isNull())
        drawPoster(painter, p.image, flipped(poster, H));

    // Used for two frames: a thin one for selected and, further down, a thicker one for active,
    // which covers the thin one when both apply.
    const QRectF frame = flipped(selectionFrame(poster), H);
    if (p.selected) {
        painter.setPen(QPen(kKXItemText, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 6, 6);
    }

    if (p.isOriginal || p.isGraded) {
        // A version that is both original and graded is shown as original.
        const bool original = p.isOriginal;
        painter.fillRect(flipped(stripRect(poster), H),
                         original ? QColor::fromRgbF(1.0f, 0.972f, 0.0f, 0.3f) : QColor::fromRgbF(0.0f, 1.0f, 0.151f, 0.3f));
        const QPixmap icon =
            itemImage(original ? QStringLiteral("lib_importRoll_flipped.png") : QStringLiteral("lib_colorball_flipped.png"));
        kxDrawImageAt(painter, icon, stripIconOrigin(poster, icon.deviceIndependentSize()), H);
    }

    if (p.labelColor) {
        QColor label = *p.labelColor;
        label.setAlphaF(0.4f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(label);
        painter.drawRoundedRect(flipped(labelRect(poster), H), 4, 4);
        painter.setBrush(Qt::NoBrush);
    }

    const bool foldable = p.stackStyle == KXStackStyleFolded || p.stackStyle == KXStackStyleFirst;
    // Without a cell there is nothing to draw the button with, so it is also not offered for
    // clicks.
    p.hasStackButton = cell && foldable;
    if (p.hasStackButton) {
        // Negative counts are raised to 0 before the conversion to unsigned.
        cell->setStackItemCount(quint32(std::max(p.numberOfStackItems, 0)));
        cell->drawWithFrame(painter, stackIconRect(poster), H);
    }

    const QFont font = textFont();
    painter.setFont(font);
    painter.setPen(kKXItemText);
    // Stays 0 when no duration is drawn, which gives the name the full line.
    qreal dw = 0;
    if (p.duration != 0 && p.stackStyle != KXStackStyleMiddle && p.stackStyle != KXStackStyleLast) {
        // The rate is rounded in the key just as durationText rounds it, so 23.976 and 24 share
        // one text.
        const Parts::Text& text = mParts->text({Parts::Duration, {p.duration, std::lround(double(p.fps))}}, font,
                                               [&] { return durationText(p.duration, p.fps); });
        dw = text.width;
        painter.drawStaticText(flipped(durationRect(poster, dw), H).topLeft(), text.text);
    }
    if (!p.name.isEmpty()) {
        const QRectF rect = nameRect(poster, dw);
        // The available width is part of the key because it decides where the name is cut.
        const Parts::Text& text = mParts->text({Parts::Name, {Parts::length(rect.width())}, p.name}, font,
                                               [&] { return truncatedName(p.name, QFontMetricsF(font), rect.width()); });
        painter.drawStaticText(flipped(rect, H).topLeft(), text.text);
    }

    if (p.active) {
        painter.setPen(QPen(kKXItemText, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 6, 6);
    }

    // In an unfolded stack just the first cell carries the rating or flag and the badges; middle
    // and last cells leave them out.
    if (p.stackStyle == KXStackStyleFolded || p.stackStyle == KXStackStyleFirst || p.stackStyle == KXStackStyleSingle) {
        if (KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("showRatingInsteadOfFlagged"))) {
            const QPixmap star =
                itemImage(QString::fromLatin1(p.rating > 0 ? "ratingstar_white.png" : "ratingclearon_white.png"));
            for (const QPointF& origin : ratingOrigins(poster, p.rating))
                kxDrawImageAt(painter, star, origin, H, 0.8);
        } else if (p.flagged) {
            kxDrawImageAt(painter, itemImage(QStringLiteral("miniflagbadge")), flagOrigin(poster), H, 0.8);
        }
        const QFont numbers = badgeFont();
        // Measured once, since the height does not depend on the digits.
        static const qreal numberHeight = QFontMetricsF(badgeFont()).height();
        auto badge = [&](int value, const QColor& colour, const QPixmap& icon, int position) {
            const qreal textWidth =
                mParts->text({Parts::BadgeNumber, {value}}, numbers, [&] { return QString::number(value); }).width;
            const QSizeF textSize(textWidth, numberHeight);
            const Badge b = resourceBadge(poster, position, textSize, icon.deviceIndependentSize());
            const QRectF down = flipped(b.rect, H);
            // The position is not in the key: equal badges at different places look the same
            // relative to their corner, and draw() adds the pixel fraction itself.
            const Parts::Key key{Parts::Badge, {value, icon.cacheKey(), Parts::length(b.rect.width()) << 32 | colour.rgba()}};
            mParts->draw(painter, key, down, [&](QPainter& part) {
                const QPointF origin = down.topLeft();
                part.setPen(Qt::NoPen);
                part.setBrush(colour);
                part.drawRoundedRect(QRectF(QPointF(0, 0), down.size()), 7, 8);
                part.setBrush(Qt::NoBrush);
                part.setFont(numbers);
                part.setPen(Qt::white);
                part.drawText(flipped(QRectF(b.textOrigin, textSize), H).translated(-origin),
                              Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, QString::number(value));
                if (!icon.isNull())
                    part.drawPixmap(flipped(b.iconRect, H).translated(-origin), icon, QRectF(icon.rect()));
            });
        };
        // Shown even when the count is 0, unlike the two badges below.
        badge(p.numberOfResources, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f), itemImage(QStringLiteral("minidiskbadge")),
              KXResourceBadgePositionRight);
        if (p.numberOfPlayableResources > 0)
            badge(p.numberOfPlayableResources, QColor::fromRgbF(0.159f, 0.476f, 0.13f, 1.0f),
                  itemImage(p.isVideoVersion ? QStringLiteral("miniplaybadge") : QStringLiteral("quickLook_badge")),
                  KXResourceBadgePositionLeft);
        if (p.numberOfMissingResources > 0)
            badge(p.numberOfMissingResources, QColor::fromRgbF(0.496f, 0.118f, 0.081f, 1.0f),
                  itemImage(QStringLiteral("minimissingbadge")), KXResourceBadgePositionCenter);
    }
}

// Returns true when the press has been dealt with here, and false to leave it to the default
// handling.
bool KXBrowserItemPrototypeView::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                             const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    // Steps aside while the grid says it is already handling a mouse event, so that one press is
    // not acted on twice.
    if (mGrid && mGrid->isInPlatformMouseHandling())
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* item = static_cast<KXBrowserCollectionViewItem*>(index.data(KXBrowserItemRole).value<void*>());
    if (!item)
        return false;
    const KXBrowserItemPrototypeProperties& p = item->view(); // a click may come before the first paint
    const QPointF local = mouse->position() - QPointF(option.rect.topLeft());
    // Brought to the same upward y as imageRect: in a cell 200 high, a click 30 below the top
    // becomes 170.
    const QPointF point = flipped(local, option.rect.height());
    if (p.hasStackButton && stackIconRect(p.imageRect).contains(point)) {
        // The item may be gone after this call, and p with it, so neither is used again.
        item->stackIconPressed();
        return true;
    }
    // Copied because p refers into the item, which the grid's reaction to the calls below could
    // replace.
    const KPManagedObjectID objectID = p.objectID;
    if (mGrid) {
        // The grid sees the plain mouse event first and then the click on the item. A double click
        // goes through both as well before it opens the player.
        mGrid->platformMouseEvent(mouse);
        mGrid->browserItemWithObjectIDClickedWithEvent(objectID, mouse->modifiers());
        if (event->type() == QEvent::MouseButtonDblClick)
            mGrid->showPlayer();
    }
    return true;
}

// Reports the clicked item to the grid before building the menu, whose actions name no item
// themselves. The menu belongs to the parent; if that is null, the caller has to delete it.
QMenu* KXBrowserItemPrototypeView::menuForIndex(const QModelIndex& index, QWidget* parent) const
{
    auto* item = static_cast<KXBrowserCollectionViewItem*>(index.data(KXBrowserItemRole).value<void*>());
    if (mGrid && item)
        mGrid->optionClickedBrowserItemWithObjectID(item->properties().objectID);
    auto* menu = new QMenu(parent);
    // The menu can outlive the grid, so the actions hold a guarded pointer and do nothing once the
    // grid or its delegate is gone.
    QPointer<KXVersionCollectionView> grid = mGrid;
    menu->addAction(QStringLiteral("Reveal in Project Tree"), menu, [grid] {
        if (grid && grid->collectionDelegate())
            grid->collectionDelegate()->revealInProjectTree();
    });
    menu->addAction(QStringLiteral("Duplicate"), menu, [grid] {
        if (grid && grid->collectionDelegate())
            grid->collectionDelegate()->duplicate();
    });
    return menu;
}
