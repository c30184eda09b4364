/*
 * Gives Qt table and tree views an image-drawn header and corner, and scroll views image-drawn
 * bars. KIMarbelizer replaces a view's header with a KIMarbleHeaderView holding one cell per
 * column; the header passes a section to its cell, which asks back whether that section is the
 * sorted one. Apart from this, KIMarbleScrollView installs KIMarbleScroller bars, which paint,
 * hit-test and drag from the same parts() geometry. The system version decides about the corner
 * and the bars, but not about the header.
 */
#include "ui/kit/KIMarbleTableSkin.h"

#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPFonts.h"
#include "ui/kit/KIKitImages.h"
#include "utilities/reporting/KUSystemInfo.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>
#include <cmath>

namespace {

// A function-local static handed out by reference: setSystemVersionForTesting writes through it,
// and an empty value brings back the version KUSystemInfo reports.
std::optional<qint32>& systemVersionOverride()
{
    static std::optional<qint32> version;
    return version;
}

// Below this version installCornerView and awakeFromNib add the marble corner and scrollers; from
// it on they leave the view's own.
constexpr qint32 kFirstSystemWithoutMarbleScrollers = 107;

QColor separatorGrey()
{
    static const QColor grey = QColor::fromRgbF(0.522f, 0.522f, 0.522f, 1.0f);
    return grey;
}

// Stretches the whole image over the rectangle. A null image or an empty rectangle draws nothing,
// so callers pass both unchecked.
void drawWhole(QPainter& painter, const QPixmap& image, const QRectF& rect,
               QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver)
{
    if (image.isNull() || rect.isEmpty())
        return;
    const QPainter::CompositionMode previous = painter.compositionMode();
    painter.setCompositionMode(operation);
    painter.drawPixmap(rect, image, QRectF(image.rect()));
    painter.setCompositionMode(previous);
}

QSizeF imageSize(const QPixmap& image)
{
    return image.isNull() ? QSizeF() : image.deviceIndependentSize();
}

// The header's cells rebuilt from what the header shows now: a marble header's own cells, else
// the model's titles and alignments.
std::vector<std::unique_ptr<KIMarbleTableHeaderCell>> freshCells(QHeaderView* header, QAbstractItemModel* model)
{
    std::vector<std::unique_ptr<KIMarbleTableHeaderCell>> cells;
    const int columns = model ? model->columnCount() : (header ? header->count() : 0);
    const auto* marble = dynamic_cast<KIMarbleHeaderView*>(header);
    for (int column = 0; column < columns; ++column) {
        QString title;
        Qt::Alignment alignment = header ? header->defaultAlignment() : Qt::AlignLeft | Qt::AlignVCenter;
        // A cell of an earlier marble header wins over the model, so marbelizing a view again
        // keeps the titles and alignments set on its cells.
        if (const KIMarbleTableHeaderCell* old = marble ? marble->cell(column) : nullptr) {
            title = old->title();
            alignment = old->alignment();
        } else if (model) {
            title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            const QVariant aligned = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
            if (aligned.isValid())
                alignment = Qt::Alignment(aligned.toInt());
        }
        auto cell = std::make_unique<KIMarbleTableHeaderCell>(title);
        cell->setAlignment(alignment);
        cells.push_back(std::move(cell));
    }
    return cells;
}

KIMarbleHeaderView* marbleHeader(QHeaderView* old, QAbstractItemModel* model, QWidget* parent)
{
    auto* header = new KIMarbleHeaderView(Qt::Horizontal, parent);
    header->setCells(freshCells(old, model));
    if (old) {
        // A new header starts with Qt's defaults, so these settings are carried over while the old
        // header still exists.
        header->setStretchLastSection(old->stretchLastSection());
        header->setSectionsClickable(old->sectionsClickable());
        header->setDefaultSectionSize(old->defaultSectionSize());
        header->setMinimumSectionSize(old->minimumSectionSize());
    }
    return header;
}

void installCornerView(QAbstractScrollArea* view)
{
    if (KIMarbelizer::systemVersion() >= kFirstSystemWithoutMarbleScrollers)
        return;
    // Without a corner widget the frame becomes (-50, -50, 100, 100); one of 15 × 15 at (300, 200)
    // gives (250, 150, 115, 115).
    const QRect current = view->cornerWidget() ? view->cornerWidget()->geometry() : QRect(0, 0, 0, 0);
    const QRect frame(current.x() - 50, current.y() - 50, current.width() + 100, current.height() + 100);
    auto* corner = new KICornerView(frame);
    view->setCornerWidget(corner);
    // setCornerWidget lays the widget out and shows it, so the frame and the hiding must come
    // after that call.
    corner->setGeometry(frame);
    corner->hide();
}

// A marble header in place of the view's, with the old sections' sizes, and the corner.
void marbelize(QAbstractItemView* view, QHeaderView* old, const std::function<void(QHeaderView*)>& install)
{
    // Read before install, because the view's setter deletes the header it replaces; old must not
    // be used after that call.
    QList<int> sizes;
    for (int section = 0; old && section < old->count(); ++section)
        sizes.append(old->sectionSize(section));
    KIMarbleHeaderView* header = marbleHeader(old, view->model(), view);
    install(header);
    // The new header has no sections until install connects it to the view's model, so the sizes
    // can be applied only now. Both sides count by logical section.
    for (int section = 0; section < sizes.size() && section < header->count(); ++section)
        header->resizeSection(section, sizes[section]);
    installCornerView(view);
}

} // namespace

// KIMarbelizer

qint32 KIMarbelizer::systemVersion()
{
    if (systemVersionOverride())
        return *systemVersionOverride();
    return KUSystemInfo::sharedInfo().osVersion();
}

void KIMarbelizer::setSystemVersionForTesting(std::optional<qint32> version)
{
    systemVersionOverride() = version;
}

void KIMarbelizer::marbelizeTableView(QTableView* table)
{
    // The setter travels as a function because the two view classes name it differently:
    // setHorizontalHeader here, setHeader for the tree. A null view is ignored.
    if (table)
        marbelize(table, table->horizontalHeader(), [table](QHeaderView* header) { table->setHorizontalHeader(header); });
}

void KIMarbelizer::marbelizeTableView(QTreeView* outline)
{
    if (outline)
        marbelize(outline, outline->header(), [outline](QHeaderView* header) { outline->setHeader(header); });
}

// KIMarbleTableHeaderCell

KIMarbleTableHeaderCell::KIMarbleTableHeaderCell(const QString& title)
    : mTitle(title.isEmpty() ? QStringLiteral("Title") : title), mFont(KPFonts::systemFont(11)),
      mTextColor(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.9f)),
      mBackgroundImage(KIKitImages::namedImage(QStringLiteral("headerCellBackground"))),
      mBackgroundImageSelected(KIKitImages::namedImage(QStringLiteral("headerCellBackground_select"))),
      mBackgroundImageSorted(KIKitImages::namedImage(QStringLiteral("headerCellBackground_sorted"))),
      mSeparatorImage(KIKitImages::namedImage(QStringLiteral("headerCellSeparator")))
{
}

void KIMarbleTableHeaderCell::setAlignment(Qt::Alignment alignment)
{
    mAlignment = alignment;
}

void KIMarbleTableHeaderCell::setSortAscending(bool ascending, int priority, KIMarbleHeaderView* header, int section)
{
    // layout takes the sorted state and the direction from the header's sortStateAt, not from
    // these two fields. Without a header or with a negative section they are stored and nothing is
    // repainted.
    mSortAscending = ascending;
    mSortPriority = priority;
    if (header && section >= 0)
        header->viewport()->update(header->sectionViewportPosition(section), 0, header->sectionSize(section),
                                   header->height());
}

// Drops two characters at a time until the text fits or at most one is left: "Title" goes to "Tit"
// and "T", while "Name" goes to "Na" and then to nothing. layout uses the result only to choose
// the title's height.
QString KIMarbleTableHeaderCell::shortenedTitle(double width) const
{
    const QFontMetricsF metrics(mFont);
    QString title = mTitle;
    while (metrics.horizontalAdvance(title) > width && title.size() > 1)
        title.chop(2);
    return title;
}

KIMarbleHeaderLayout KIMarbleTableHeaderCell::layout(const QRectF& frame, const KIMarbleHeaderView* header) const
{
    KIMarbleHeaderLayout layout;
    layout.background = QRectF(frame.x(), 0, frame.width(), frame.height());
    // The header finds the section from frame.x(), so the frame must be in the header's viewport
    // coordinates.
    if (header)
        layout.sorted = header->sortStateAt(frame.x(), &layout.ascending);
    // A press outranks the sort state. drawWithFrame repeats this choice for the pixmap itself, so
    // the two must be changed together.
    layout.backgroundName = mPressed        ? QStringLiteral("headerCellBackground_select")
                            : layout.sorted ? QStringLiteral("headerCellBackground_sorted")
                                            : QStringLiteral("headerCellBackground");
    // The last whole unit inside the right edge: a frame from 10 to 90 puts it at 89.
    // drawSeparatorsWithFrame computes the same rectangle for itself.
    layout.separator = QRectF(std::floor(frame.x() + frame.width() - 1.0), frame.y(), 1.0, frame.height());
    layout.padding = layout.sorted ? kSortedTitlePadding : kTitlePadding;
    const double width = frame.width() - layout.padding;
    // The loop fixes the rectangle's height; the whole title is then drawn clipped to it.
    // A one-line string is as high as the font's line; nothing left of it has no height.
    const double height = shortenedTitle(width).isEmpty() ? 0.0 : QFontMetricsF(mFont).height();
    layout.titleRect = QRectF(frame.x() + kTitleInset, (frame.height() - height) / 2, width, height);
    layout.indicatorPriority = layout.sorted ? 0 : 1;
    return layout;
}

void KIMarbleTableHeaderCell::drawWithFrame(QPainter* painter, const QRectF& frame, const KIMarbleHeaderView* header) const
{
    const KIMarbleHeaderLayout parts = layout(frame, header);
    const QPixmap& background = mPressed       ? mBackgroundImageSelected
                                : parts.sorted ? mBackgroundImageSorted
                                               : mBackgroundImage;
    // The background covers the whole section, so the separator, title and sort triangle must be
    // painted after it.
    drawWhole(*painter, background, parts.background);
    drawSeparatorsWithFrame(painter, frame);

    painter->save();
    // IntersectClip narrows the clip already set on the painter instead of replacing it, so a long
    // title is cut at the rectangle's edge and still stays within the area being repainted.
    painter->setClipRect(parts.titleRect, Qt::IntersectClip);
    painter->setFont(mFont);
    painter->setPen(mTextColor);
    // Only the horizontal part of the alignment counts; without one the title goes left.
    // Vertically it is always centred.
    const Qt::Alignment horizontal = mAlignment & Qt::AlignHorizontal_Mask;
    painter->drawText(parts.titleRect, int(horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                      mTitle);
    painter->restore();

    if (parts.indicatorPriority == 0) {
        // The sort indicator: a small triangle near the right edge, up when ascending.
        const double x = frame.right() - 13;
        const double y = frame.y() + frame.height() / 2;
        QPainterPath triangle;
        // y grows downward, so the ascending tip lies above its base. In a 100 × 22 frame at the
        // origin the base runs from 87 to 94 at y = 13.5 and the tip is at (90.5, 8.5).
        if (parts.ascending) {
            triangle.moveTo(x, y + 2.5);
            triangle.lineTo(x + 7, y + 2.5);
            triangle.lineTo(x + 3.5, y - 2.5);
        } else {
            triangle.moveTo(x, y - 2.5);
            triangle.lineTo(x + 7, y - 2.5);
            triangle.lineTo(x + 3.5, y + 2.5);
        }
        triangle.closeSubpath();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(triangle, mTextColor);
        painter->restore();
    }
}

void KIMarbleTableHeaderCell::drawSeparatorsWithFrame(QPainter* painter, const QRectF& frame) const
{
    drawWhole(*painter, mSeparatorImage, QRectF(std::floor(frame.x() + frame.width() - 1.0), frame.y(), 1.0, frame.height()));
}

// KIMarbleHeaderView

KIMarbleHeaderView::KIMarbleHeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
    setMinimumHeight(22);
}

KIMarbleHeaderView::~KIMarbleHeaderView() = default;

void KIMarbleHeaderView::setCells(std::vector<std::unique_ptr<KIMarbleTableHeaderCell>> cells)
{
    // The former cells are destroyed here, so pointers obtained from cell() earlier become
    // invalid. A cell's place in the vector is its logical column index.
    mCells = std::move(cells);
    viewport()->update();
}

KIMarbleTableHeaderCell* KIMarbleHeaderView::cell(int logicalIndex) const
{
    // Null when out of range, which lets the mouse handler pass in the -1 that logicalIndexAt
    // gives beyond the sections.
    return logicalIndex >= 0 && logicalIndex < int(mCells.size()) ? mCells[size_t(logicalIndex)].get() : nullptr;
}

QString KIMarbleHeaderView::columnKeyPath(int logicalIndex) const
{
    const auto* arrayModel = dynamic_cast<const KPArrayModel*>(model());
    if (!arrayModel || logicalIndex < 0 || logicalIndex >= arrayModel->columns().size())
        return {};
    return arrayModel->columns()[logicalIndex].keyPath;
}

// Finds the column at x and compares its key path with the key of the first sort descriptor. Later
// descriptors are not looked at, so a secondary sort shows no triangle. The ascending result is
// written only when the answer is true.
bool KIMarbleHeaderView::sortStateAt(double x, bool* ascending) const
{
    const auto* arrayModel = dynamic_cast<const KPArrayModel*>(model());
    if (!arrayModel)
        return false;
    const int column = logicalIndexAt(int(std::floor(x)));
    if (column < 0)
        return false;
    const QList<KPSortDescriptor> descriptors = arrayModel->controller().sortDescriptors();
    if (descriptors.isEmpty() || descriptors.first().key() != columnKeyPath(column))
        return false;
    if (ascending)
        *ascending = descriptors.first().ascending();
    return true;
}

void KIMarbleHeaderView::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    // Right of the last section the header shows the normal marble background.
    const int end =
        count() > 0 ? sectionViewportPosition(logicalIndex(count() - 1)) + sectionSize(logicalIndex(count() - 1)) : 0;
    // end is the right edge of the visually last section, which holds after columns are reordered.
    // With end at 240 in a viewport of 300 the remaining 60 are filled; a header without cells
    // keeps Qt's look.
    if (orientation() != Qt::Horizontal || end >= viewport()->width() || mCells.empty())
        return;
    QPainter painter(viewport());
    drawWhole(painter, KIKitImages::namedImage(QStringLiteral("headerCellBackground")),
              QRectF(end, 0, viewport()->width() - end, height()));
}

void KIMarbleHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (const KIMarbleTableHeaderCell* marble = cell(logicalIndex)) {
        marble->drawWithFrame(painter, QRectF(rect), this);
        return;
    }
    QHeaderView::paintSection(painter, rect, logicalIndex);
}

void KIMarbleHeaderView::mousePressEvent(QMouseEvent* event)
{
    if (KIMarbleTableHeaderCell* pressed = cell(logicalIndexAt(event->position().toPoint()))) {
        pressed->setPressed(true);
        viewport()->update();
    }
    // Passed on as well, since the base class handles clicking, resizing and moving sections.
    QHeaderView::mousePressEvent(event);
}

void KIMarbleHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on every cell, because the release may come over another section than the press.
    for (const auto& each : mCells)
        each->setPressed(false);
    viewport()->update();
    QHeaderView::mouseReleaseEvent(event);
}

// KICornerView

KICornerView::KICornerView(const QRect& frame, QWidget* parent)
    : QWidget(parent), mBackgroundImage(KIKitImages::bundleImage(QStringLiteral("headerCellBackground")))
{
    setGeometry(frame);
}

KICornerView::~KICornerView() = default;

void KICornerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    drawWhole(painter, mBackgroundImage, QRectF(dirty.x(), 0, dirty.width(), dirty.height()));
}

// Scroll views

KIColorizedScrollView::KIColorizedScrollView(QWidget* parent) : QScrollArea(parent) {}

KIMarbleScrollView::KIMarbleScrollView(QWidget* parent) : KIColorizedScrollView(parent) {}

void KIMarbleScrollView::awakeFromNib()
{
    if (KIMarbelizer::systemVersion() < kFirstSystemWithoutMarbleScrollers) {
        auto* vertical = new KIMarbleScroller;
        vertical->setOrientation(Qt::Vertical);
        vertical->setFixedWidth(int(KIMarbleScroller::kSmallWidth));
        auto* horizontal = new KIMarbleScroller;
        horizontal->setOrientation(Qt::Horizontal);
        horizontal->setFixedHeight(int(KIMarbleScroller::kSmallWidth));
        // The scroll area deletes the bar it replaces and owns the new one. The reset below
        // therefore fetches the bars again, and it runs in every version, whichever bars are in
        // place.
        setVerticalScrollBar(vertical);
        setHorizontalScrollBar(horizontal);
    }
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

// KIMarbleScroller

QPixmap KIMarbleScroller::image(const QString& name)
{
    // All eighteen read once, the first time any is asked for, and kept for the process.
    static const QHash<QString, QPixmap> images = [] {
        QHash<QString, QPixmap> loaded;
        for (const char* each :
             {"blkScrollerBackHL", "blkScrollerBackHM", "blkScrollerBackHRLeft", "blkScrollerBackHRLeftSelected",
              "blkScrollerBackHRRight", "blkScrollerBackHRRightSelected", "blkScrollerBackVT", "blkScrollerBackVM",
              "blkScrollerBackVBUp", "blkScrollerBackVBUpSelected", "blkScrollerBackVBDown", "blkScrollerBackVBDownSelected",
              "blkScrollerKnobHL", "blkScrollerKnobHM", "blkScrollerKnobHR", "blkScrollerKnobVT", "blkScrollerKnobVM",
              "blkScrollerKnobVB"}) {
            const QString resource = QString::fromLatin1(each);
            loaded.insert(resource, KIKitImages::bundleImage(resource));
        }
        return loaded;
    }();
    // A name missing from the list above gives a null pixmap, which drawWhole skips, so a new
    // image must be added there too.
    return images.value(name);
}

KIMarbleScroller::KIMarbleScroller(QWidget* parent) : QScrollBar(parent)
{
    orientationCode();
}

// The shape decides the orientation: wider than high is horizontal (0), anything else, a square
// included, is vertical (1). Qt's own orientation is brought into line so that the base class and
// mHorizontal agree; this runs at construction and again after a resize.
int KIMarbleScroller::orientationCode()
{
    mHorizontal = width() > height();
    const Qt::Orientation wanted = mHorizontal ? Qt::Horizontal : Qt::Vertical;
    if (orientation() != wanted)
        setOrientation(wanted);
    return mHorizontal ? 0 : 1;
}

void KIMarbleScroller::setFrame(const QRect& frame)
{
    setGeometry(frame);
    // Called directly as well, because Qt holds back the resize event of a hidden widget until it
    // is shown.
    orientationCode();
}

void KIMarbleScroller::resizeEvent(QResizeEvent* event)
{
    QScrollBar::resizeEvent(event);
    orientationCode();
}

KIMarbleScroller::Parts KIMarbleScroller::parts() const
{
    Parts parts;
    const QSizeF bounds = size();
    // Subtracted as doubles, so a very wide range cannot overflow an int.
    const double range = double(maximum()) - double(minimum());
    const double page = std::max(1, pageStep());
    if (!mHorizontal) {
        const QSizeF cap = imageSize(image(QStringLiteral("blkScrollerBackVT")));
        const QSizeF down = imageSize(image(QStringLiteral("blkScrollerBackVBDown")));
        const QSizeF up = imageSize(image(QStringLiteral("blkScrollerBackVBUp")));
        const double yDown = bounds.height() - down.height();
        // A bar 200 high with a cap of 9, a down button of 16 and an up button of 14 gives yDown
        // 184, the line at 183, yUp 169 and a slot of 160 that starts at 9.
        const double yUp = yDown - (up.height() + 1);
        parts.cap = QRectF(QPointF(0, 0), cap);
        parts.incrementButton = QRectF(QPointF(0, yDown), down);
        parts.separatorLine = QRectF(0, yDown - 1, bounds.width(), 1);
        parts.decrementButton = QRectF(QPointF(0, yUp), up);
        parts.slot = QRectF(0, cap.height(), bounds.width(), std::max(0.0, yUp - cap.height()));
        // In that slot a range of 300 and a page of 100 give a knob of 160 × 100 / 400 = 40 and a
        // travel of 120; a value 150 above the minimum moves it by 60, to y = 69. The knob does
        // not shrink below 20 unless the slot is shorter, and without a range it fills the slot.
        const double length = range > 0 ? std::max(20.0, parts.slot.height() * page / (range + page)) : parts.slot.height();
        const double travel = std::max(0.0, parts.slot.height() - length);
        const double offset = range > 0 ? travel * (value() - minimum()) / range : 0;
        parts.knob = QRectF(0, parts.slot.y() + offset, bounds.width(), std::min(length, parts.slot.height()));
    } else {
        const QSizeF cap = imageSize(image(QStringLiteral("blkScrollerBackHL")));
        const QSizeF right = imageSize(image(QStringLiteral("blkScrollerBackHRRight")));
        const QSizeF left = imageSize(image(QStringLiteral("blkScrollerBackHRLeft")));
        const double xRight = bounds.width() - right.width();
        const double xLeft = xRight - (left.width() + 1);
        parts.cap = QRectF(QPointF(0, 0), cap);
        parts.incrementButton = QRectF(QPointF(xRight, 0), right);
        parts.separatorLine = QRectF(xRight - 1, 0, 1, bounds.height());
        parts.decrementButton = QRectF(QPointF(xLeft, 0), left);
        parts.slot = QRectF(cap.width(), 0, std::max(0.0, xLeft - cap.width()), bounds.height());
        const double length = range > 0 ? std::max(20.0, parts.slot.width() * page / (range + page)) : parts.slot.width();
        const double travel = std::max(0.0, parts.slot.width() - length);
        const double offset = range > 0 ? travel * (value() - minimum()) / range : 0;
        parts.knob = QRectF(parts.slot.x() + offset, 0, std::min(length, parts.slot.width()), bounds.height());
    }
    return parts;
}

void KIMarbleScroller::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const Parts layout = parts();
    // The slot: the track's middle stretched, copied.
    drawWhole(painter, image(mHorizontal ? QStringLiteral("blkScrollerBackHM") : QStringLiteral("blkScrollerBackVM")),
              layout.slot, QPainter::CompositionMode_Source);
    drawArrows(painter, layout);
    // Without a range the knob would fill the slot, so none is drawn.
    if (maximum() > minimum())
        drawKnob(painter, layout.knob);
}

void KIMarbleScroller::drawArrows(QPainter& painter, const Parts& layout) const
{
    const auto copy = QPainter::CompositionMode_Source;
    // mPressedPart is 0 for none, 1 for the decrement button, 2 for the increment button and 3 for
    // the knob; the mouse handlers set it and ask for a repaint.
    const bool incrementPressed = mPressedPart == 2;
    const bool decrementPressed = mPressedPart == 1;
    if (!mHorizontal) {
        drawWhole(painter,
                  image(incrementPressed ? QStringLiteral("blkScrollerBackVBDownSelected")
                                         : QStringLiteral("blkScrollerBackVBDown")),
                  layout.incrementButton, copy);
        painter.fillRect(layout.separatorLine, separatorGrey());
        drawWhole(
            painter,
            image(decrementPressed ? QStringLiteral("blkScrollerBackVBUpSelected") : QStringLiteral("blkScrollerBackVBUp")),
            layout.decrementButton, copy);
        drawWhole(painter, image(QStringLiteral("blkScrollerBackVT")), layout.cap, copy);
    } else {
        drawWhole(painter,
                  image(incrementPressed ? QStringLiteral("blkScrollerBackHRRightSelected")
                                         : QStringLiteral("blkScrollerBackHRRight")),
                  layout.incrementButton, copy);
        painter.fillRect(layout.separatorLine, separatorGrey());
        drawWhole(painter,
                  image(decrementPressed ? QStringLiteral("blkScrollerBackHRLeftSelected")
                                         : QStringLiteral("blkScrollerBackHRLeft")),
                  layout.decrementButton, copy);
        drawWhole(painter, image(QStringLiteral("blkScrollerBackHL")), layout.cap, copy);
    }
}

void KIMarbleScroller::drawKnob(QPainter& painter, const QRectF& knob) const
{
    if (!mHorizontal) {
        const QPixmap top = image(QStringLiteral("blkScrollerKnobVT"));
        const QPixmap middle = image(QStringLiteral("blkScrollerKnobVM"));
        const QPixmap bottom = image(QStringLiteral("blkScrollerKnobVB"));
        const QSizeF t = imageSize(top), m = imageSize(middle), b = imageSize(bottom);
        // With a knob 40 high and ends of 8, the bottom starts at 31 and the middle runs from 8 to
        // 32, so they overlap by 1 and leave no gap. If the ends use up the height, the middle's
        // rectangle is empty and drawWhole skips it.
        drawWhole(painter, bottom, QRectF(QPointF(knob.x(), knob.y() + knob.height() - b.height() - 1), b));
        drawWhole(painter, middle,
                  QRectF(knob.x(), knob.y() + t.height(), m.width(), knob.height() - b.height() - t.height()));
        drawWhole(painter, top, QRectF(knob.topLeft(), t));
    } else {
        const QPixmap left = image(QStringLiteral("blkScrollerKnobHL"));
        const QPixmap middle = image(QStringLiteral("blkScrollerKnobHM"));
        const QPixmap right = image(QStringLiteral("blkScrollerKnobHR"));
        const QSizeF l = imageSize(left), m = imageSize(middle), r = imageSize(right);
        drawWhole(painter, right, QRectF(QPointF(knob.x() + knob.width() - r.width() - 1, knob.y()), r));
        drawWhole(painter, middle, QRectF(knob.x() + r.width(), knob.y(), knob.width() - l.width() - r.width(), m.height()));
        drawWhole(painter, left, QRectF(knob.topLeft(), l));
    }
}

void KIMarbleScroller::mousePressEvent(QMouseEvent* event)
{
    // The base handler is not called, because QScrollBar would hit-test against the style's scroll
    // bar instead of these parts.
    const QPointF point = event->position();
    const Parts layout = parts();
    if (layout.incrementButton.contains(point)) {
        mPressedPart = 2;
        triggerAction(SliderSingleStepAdd);
    } else if (layout.decrementButton.contains(point)) {
        mPressedPart = 1;
        triggerAction(SliderSingleStepSub);
    } else if (layout.knob.contains(point)) {
        mPressedPart = 3;
        // Remembers where the knob was grabbed; mouseMoveEvent subtracts it, so the knob does not
        // jump to the pointer.
        mDragOffset = mHorizontal ? point.x() - layout.knob.x() : point.y() - layout.knob.y();
        setSliderDown(true);
    } else if (layout.slot.contains(point)) {
        // With the knob from 69 to 109, a click at 50 pages back and one at 150 pages forward.
        // mPressedPart is not set to 3, so no drag follows.
        const bool before = mHorizontal ? point.x() < layout.knob.x() : point.y() < layout.knob.y();
        triggerAction(before ? SliderPageStepSub : SliderPageStepAdd);
    }
    update();
    event->accept();
}

void KIMarbleScroller::mouseMoveEvent(QMouseEvent* event)
{
    if (mPressedPart != 3)
        return;
    const Parts layout = parts();
    const double travel =
        mHorizontal ? layout.slot.width() - layout.knob.width() : layout.slot.height() - layout.knob.height();
    // A knob that fills the slot has no travel; returning here also avoids a division by zero
    // below.
    if (!(travel > 0))
        return;
    // The inverse of parts(): with the slot at 9, the knob grabbed 10 below its top and the
    // pointer at 79, the position is 60 of a travel of 120. That is half of a range of 300, so 150
    // above the minimum. A pointer beyond either end is clamped to it.
    const double position =
        (mHorizontal ? event->position().x() - layout.slot.x() : event->position().y() - layout.slot.y()) - mDragOffset;
    const double fraction = std::clamp(position / travel, 0.0, 1.0);
    // With tracking on, Qt's default, this changes value() too, which parts() reads, so the knob
    // follows the pointer.
    setSliderPosition(minimum() + int(std::lround(fraction * (maximum() - minimum()))));
    event->accept();
}

void KIMarbleScroller::mouseReleaseEvent(QMouseEvent* event)
{
    // Pairs with the setSliderDown(true) of a knob press; the arrow and slot presses do not set
    // it.
    if (mPressedPart == 3)
        setSliderDown(false);
    mPressedPart = 0;
    update();
    event->accept();
}
