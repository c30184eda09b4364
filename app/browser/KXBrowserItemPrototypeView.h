#pragma once

#include "app/browser/KXStackIconCell.h"
#include "platform/store/KPManagedObjectID.h"

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <memory>
#include <optional>

class KXBrowserCollectionViewItem;
class KXVersionCollectionView;
class QFontMetricsF;
class QMenu;

inline constexpr int KXBrowserItemStripTypeOriginal = 1414;
inline constexpr int KXBrowserItemStripTypeGraded = 1415;
inline constexpr int KXResourceBadgePositionLeft = 0;
inline constexpr int KXResourceBadgePositionRight = 1;
inline constexpr int KXResourceBadgePositionCenter = 2;

// What one grid item shows: the collection view item copies a version's values in, the
// delegate draws them. A new value holds the placeholders (caption "Demo", name "Name").
struct KXBrowserItemPrototypeProperties
{
    qint32 stackStyle = 0;
    QRectF imageRect; // where the poster was last drawn (y-up item numbers)
    QPixmap image;    // none: the unknown poster
    QString caption = QStringLiteral("Demo");
    QString name = QStringLiteral("Name");
    bool selected = false;
    bool active = false;
    bool flagged = false;
    bool isOriginal = false;
    bool isGraded = false;
    qint32 duration = 0;
    float fps = 0;
    KPManagedObjectID objectID;
    qint32 numberOfResources = 0;
    qint32 numberOfPlayableResources = 0;
    qint32 numberOfMissingResources = 0;
    qint32 rating = 0;
    std::optional<QColor> labelColor;
    qint32 numberOfStackItems = 0;
    bool hasStackButton = false;
    bool isVideoVersion = false;
};
Q_DECLARE_METATYPE(KXBrowserItemPrototypeProperties)

// The drawing rules of one item as pure functions of the item's bounds and the poster's size,
// in y-up numbers (origin at the item's bottom left); paint flips them once.
namespace KXBrowserItemGeometry {
QRectF contentRect(const QRectF& bounds);
// Scaled up or down into the box 8 in from the content's sides and top, 44 above its bottom.
QRectF posterRect(const QRectF& bounds, const QSizeF& imageSize);
QRectF stackIconRect(const QRectF& poster);
// The selection and active frame F: the poster grown by 4, 36 further down, moved by (0.5, 0.5).
QRectF selectionFrame(const QRectF& poster);
QRectF shadowRect(const QRectF& poster);
QRectF labelRect(const QRectF& poster);
QRectF durationRect(const QRectF& poster, qreal durationWidth);
// The name's maximum width is the poster's less the duration's width and 6.
QRectF nameRect(const QRectF& poster, qreal durationWidth);
QRectF stripRect(const QRectF& poster);
QPointF stripIconOrigin(const QRectF& poster, const QSizeF& iconSize);
QPointF flagOrigin(const QRectF& poster);
// One origin per star, 15 apart; a rating of 0 gives the clear image's one origin.
QList<QPointF> ratingOrigins(const QRectF& poster, int rating);

struct Badge
{
    QRectF rect;        // max(tw + 6 + s, 18) by 18, corner radii 7 and 8
    QPointF textOrigin; // bottom left of the text
    QRectF iconRect;    // 14 high, aspect kept
};
Badge resourceBadge(const QRectF& poster, int position, const QSizeF& textSize, const QSizeF& iconSize);

// Shortened two characters at a time for one "…", a space before the "…" dropped.
QString truncatedName(const QString& name, const QFontMetricsF& metrics, qreal maxWidth);

// The band joining an unfolded stack's items (first rounded left, middle plain, last rounded
// right); empty for single and folded items.
QPainterPath stackBandFillPath(const QRectF& bounds, int stackStyle);
QPainterPath stackBandOutlinePath(const QRectF& bounds, int stackStyle);

// y-up numbers of an item of that height into y-down ones (and back: the same map).
QRectF flipped(const QRectF& rect, qreal itemHeight);
QPointF flipped(const QPointF& point, qreal itemHeight);
QPainterPath flipped(const QPainterPath& path, qreal itemHeight);
} // namespace KXBrowserItemGeometry

// The versions grid's one item delegate: draws every item from its properties (the model's
// KXBrowserItemPropertiesRole) and takes the clicks on it. What items share is drawn once and
// copied after: each poster scaled on its shadow, the badges, and the laid-out names and
// durations.
class KXBrowserItemPrototypeView : public QStyledItemDelegate
{
public:
    // The item's KXBrowserCollectionViewItem (a pointer) and its properties, by value.
    static constexpr int KXBrowserItemRole = Qt::UserRole + 40;
    static constexpr int KXBrowserItemPropertiesRole = Qt::UserRole + 41;
    static constexpr QSize kItemSize{200, 180};

    explicit KXBrowserItemPrototypeView(KXVersionCollectionView* grid = nullptr);
    ~KXBrowserItemPrototypeView() override;

    KXVersionCollectionView* grid() const;
    // "Lucida Grande" 11 (the name and duration) and 12 (badge numbers).
    static QFont textFont();
    static QFont badgeFont();
    static QString durationText(qint32 duration, float fps);
    // The named images of the item: unknown poster, strips, flag, rating and badge icons.
    static QPixmap itemImage(const QString& name);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The drawing pass over y-up bounds (0, 0, w, h) into a y-down painter at the item's origin;
    // updates imageRect, hasStackButton and the image.
    void drawItem(QPainter& painter, const QSizeF& size, KXBrowserItemPrototypeProperties& properties,
                  KXStackIconCell* cell) const;

    // Press on the fold button: the item's stack folds or unfolds and the grid hears of no click.
    // Another press: the grid's own handling, then the click is reported; a double click also
    // shows the player.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    // The item's context menu ("Reveal in Project Tree", "Duplicate"), after telling the grid
    // which version it is for; the caller owns it.
    QMenu* menuForIndex(const QModelIndex& index, QWidget* parent = nullptr) const;

private:
    static constexpr int kShadowBlur = 7;
    struct Parts;
    QPixmap shadowFor(const QSizeF& posterSize) const;
    // The poster on its shadow and backing, into the y-down poster rectangle.
    void drawPoster(QPainter& painter, const QPixmap& image, const QRectF& poster) const;

    QPointer<KXVersionCollectionView> mGrid;
    QColor mShadowFill;
    mutable QHash<QSize, QPixmap> mShadows; // by poster size
    std::unique_ptr<Parts> mParts;
};
