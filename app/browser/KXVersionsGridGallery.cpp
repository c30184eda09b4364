/*
 * Builds sample pages for a gallery, showing the versions grid's items, its empty placeholder and
 * the bar-backed table cells with made-up data and pictures painted in code. The registering
 * function at the end hands the gallery an id, a size, a description and a builder function for
 * each page; a builder returns a new widget. The two item pages fill in plain property records and
 * let the grid's own delegate paint them. They also share the user default
 * "showRatingInsteadOfFlagged", which each sets while being built and which is read at painting
 * time, so one has to be drawn before the other is built.
 */
#include "app/browser/KXVersionsGridGallery.h"

#include "app/browser/KIImageBackgroundImageCell.h"
#include "app/browser/KXBrowserItemPrototypeView.h"
#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXImageBackgroundTableViewCell.h"
#include "app/browser/KXStackIconCell.h"
#include "app/browser/KXVersionCollectionView.h"
#include "app/browser/KXVersionStacks.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"
#include "ui/kit/KIColorizer.h"

#include <QHeaderView>
#include <QLinearGradient>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
QColor kxGridBackground()
{
    const QColor colour = KIColorizer::colorForIdentifier(QStringLiteral("center.content.background")).value<QColor>();
    // A value that is missing or doesn't convert to QColor comes out of value<QColor>() as an
    // invalid colour; the dark grey then stands in.
    return colour.isValid() ? colour : QColor(45, 45, 45);
}

// A sample poster: a sky over a horizon in the hue given.
QPixmap kxSamplePoster(int hue, const QSize& size = QSize(1920, 1080))
{
    // A new pixmap holds undefined pixels; the gradient fill below covers the whole of it, so no
    // clearing is needed.
    QPixmap poster(size);
    QPainter painter(&poster);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 230));
    sky.setColorAt(0.6, QColor::fromHsv(hue, 60, 150));
    // The modulo keeps the shifted hue on the 0 to 359 circle: 330 gives 370, which wraps to 10.
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 140, 70));
    painter.fillRect(poster.rect(), sky);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 90, 60));
    painter.setPen(Qt::NoPen);
    // The ellipse runs past the right and bottom edges and is cut off there, leaving a hill in the
    // lower right. At 1920 by 1080 it spans x 1056 to 2400 and y 594 to 1566.
    painter.drawEllipse(QRectF(size.width() * 0.55, size.height() * 0.55, size.width() * 0.7, size.height() * 0.9));
    return poster;
}

KXBrowserItemPrototypeProperties kxSampleItem(const QString& name, int hue)
{
    KXBrowserItemPrototypeProperties item;
    item.name = name;
    item.image = kxSamplePoster(hue);
    item.isVideoVersion = true;
    item.numberOfResources = 1;
    item.numberOfPlayableResources = 1;
    // This makes 1008, which counted as frames at the fps below is 42 seconds; change the two
    // together to keep that length.
    item.duration = 24 * 42;
    item.fps = 24;
    return item;
}

// Items drawn by the grid's delegate, in rows of three, each 200 by 180.
class KXGalleryItems : public QWidget
{
public:
    // The highlighted list may be shorter than the items; items past its end are drawn without the
    // highlight.
    explicit KXGalleryItems(QList<KXBrowserItemPrototypeProperties> items, QList<bool> highlighted = {})
        : mItems(std::move(items)), mHighlighted(std::move(highlighted))
    {
        setAutoFillBackground(true);
        // A palette made from one colour uses it for the Window role too, and that is the role the
        // automatic fill paints with.
        setPalette(QPalette(kxGridBackground()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int i = 0; i < mItems.size(); ++i) {
            // Save and restore keep one item's translation, and any painter state the delegate
            // leaves behind, from reaching the next item.
            painter.save();
            // Index 4, for example, is column 1 of row 1 and lands at (200, 180).
            painter.translate((i % 3) * 200, (i / 3) * 180);
            // A fresh cell for each item means that a highlight set on one can't carry over to the
            // next.
            KXStackIconCell cell;
            if (i < mHighlighted.size() && mHighlighted[i])
                cell.mouseEntered();
            mDelegate.drawItem(painter, QSizeF(200, 180), mItems[i], &cell);
            painter.restore();
        }
    }

private:
    QList<KXBrowserItemPrototypeProperties> mItems;
    QList<bool> mHighlighted;
    KXBrowserItemPrototypeView mDelegate;
};

QWidget* kxStacksPage()
{
    // Set here and left in place, because the items are painted only after this function has
    // returned.
    KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("showRatingInsteadOfFlagged"));
    auto folded = kxSampleItem(QStringLiteral("A001C003"), 200);
    folded.stackStyle = KXStackStyleFolded;
    folded.numberOfStackItems = 3;
    folded.isOriginal = true;
    folded.numberOfResources = 3;
    folded.numberOfPlayableResources = 2;
    auto first = kxSampleItem(QStringLiteral("A001C004"), 30);
    first.stackStyle = KXStackStyleFirst;
    first.numberOfStackItems = 2;
    first.flagged = true;
    // The hue matches the first item's, so both versions show the same picture. The two must also
    // stay neighbours within one row (indexes 1 and 2) for the stack to read as joined.
    auto last = kxSampleItem(QStringLiteral("A001C004 graded"), 30);
    last.stackStyle = KXStackStyleLast;
    last.isGraded = true;
    auto selected = kxSampleItem(QStringLiteral("A001C005"), 120);
    selected.selected = true;
    auto active = kxSampleItem(QStringLiteral("A001C006_long_take_name"), 280);
    active.active = true;
    active.selected = true;
    auto offline = kxSampleItem(QStringLiteral("A002C001"), 330);
    offline.numberOfResources = 2;
    offline.numberOfPlayableResources = 0;
    offline.numberOfMissingResources = 2;
    // The single true lights the fold button of the folded stack at index 0 only.
    return new KXGalleryItems({folded, first, last, selected, active, offline}, {true});
}

QWidget* kxRatingPage()
{
    KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("showRatingInsteadOfFlagged"));
    auto item = kxSampleItem(QStringLiteral("B003C012"), 20);
    item.rating = 3;
    item.labelColor = QColor(Qt::red);
    item.isGraded = true;
    item.numberOfResources = 2;
    item.numberOfPlayableResources = 2;
    auto* page = new KXGalleryItems({item});
    // The page reads the default when it is drawn: put it back once the page goes.
    QObject::connect(page, &QObject::destroyed, [] {
        // Writes false whatever the default held before the page was built. The lambda captures
        // nothing from the page, since destroyed is sent when its widget part has already been
        // torn down.
        KPUserDefaults::standardUserDefaults().setBool(false, QStringLiteral("showRatingInsteadOfFlagged"));
    });
    return page;
}

QWidget* kxEmptyPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(kxGridBackground()));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new KXVersionCollectionView;
    grid->setBackgroundColors({kxGridBackground(), kxGridBackground()});
    // Adding the grid to the layout makes it a child of the page, which then owns it.
    layout->addWidget(grid);
    auto* controller = new KXEmptyViewPlaceholderController(
        grid, KXBrowserItemPrototypeView::itemImage(QStringLiteral("noVersionPlaceholder")).toImage(),
        QStringLiteral("Offload"), QStringLiteral("offload:"));
    QObject::connect(page, &QObject::destroyed, [controller] { delete controller; });
    controller->showPlaceholder();
    return page;
}

// Paints one piece of a 24 pixel high bar: a left cap for a negative roundedSide, a right cap for
// a positive one, a square centre for 0. With width 8 the left cap's shape runs from x 1 to 17, so
// its right-hand corners fall outside the pixmap; the right cap's runs from -8 to 7, which hides
// its left-hand ones.
QPixmap kxBarImage(int width, const QColor& top, const QColor& bottom, int roundedSide)
{
    QPixmap piece(width, 24);
    // The shapes leave the corners and a one pixel line at top and bottom unpainted, so these must
    // start out transparent.
    piece.fill(Qt::transparent);
    QPainter painter(&piece);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 24);
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // A cap is a rounded end, widened past its own edge so that only one side is rounded.
    if (roundedSide < 0)
        painter.drawRoundedRect(QRectF(1, 1, width + 8, 22), 6, 6);
    else if (roundedSide > 0)
        painter.drawRoundedRect(QRectF(-8, 1, width + 7, 22), 6, 6);
    else
        painter.drawRect(QRectF(0, 1, width, 22));
    return piece;
}

QWidget* kxImageBackgroundPage()
{
    auto* table = new QTableView;
    // The table is given as parent because setModel() doesn't take ownership of a model.
    auto* model = new QStandardItemModel(4, 3, table);
    const QStringList names{QStringLiteral("Slot1"), QStringLiteral("Slot2"), QStringLiteral("Slot3"),
                            QStringLiteral("Slot4")};
    for (int row = 0; row < names.size(); ++row) {
        model->setItem(row, 0, new QStandardItem(names[row]));
        model->setItem(row, 1, new QStandardItem(QStringLiteral("Day look %1").arg(row + 1)));
        auto* swatch = new QStandardItem;
        QPixmap dot(12, 12);
        dot.fill(QColor::fromHsv(row * 80, 160, 220));
        swatch->setData(dot, Qt::DecorationRole);
        model->setItem(row, 2, swatch);
    }
    table->setModel(model);
    const QColor top(92, 92, 96), bottom(62, 62, 66), selectedTop(70, 120, 190), selectedBottom(40, 80, 150);
    // Both lists are ordered left cap, centre, right cap; the delegates below rely on that order.
    const QList<QPixmap> normal{kxBarImage(8, top, bottom, -1), kxBarImage(4, top, bottom, 0), kxBarImage(8, top, bottom, 1)};
    const QList<QPixmap> selected{kxBarImage(8, selectedTop, selectedBottom, -1),
                                  kxBarImage(4, selectedTop, selectedBottom, 0),
                                  kxBarImage(8, selectedTop, selectedBottom, 1)};
    const int selectedRow = 1;
    // The lambdas capture by value, so the column, the pixmaps and the row stay valid after this
    // function returns. The table is passed as parent because a view doesn't own its delegates.
    for (int column = 0; column < 2; ++column)
        table->setItemDelegateForColumn(column, new KXImageBackgroundTableViewCellDelegate(
                                                    [=](KXImageBackgroundTableViewCell& cell, const QModelIndex& index) {
                                                        cell.setPosition(column);
                                                        cell.setImages(normal);
                                                        cell.setAlternativeLeftImage(selected[0]);
                                                        cell.setAlternativeCenterImage(selected[1]);
                                                        cell.setAlternativeRightImage(selected[2]);
                                                        // These cells get both sets of images and are told
                                                        // whether they are selected, while the third
                                                        // column's delegate picks the list itself.
                                                        cell.setSelected(index.row() == selectedRow);
                                                        cell.setOverDraw(true);
                                                    },
                                                    table));
    table->setItemDelegateForColumn(2, new KIImageBackgroundImageCellDelegate(
                                           [=](KIImageBackgroundImageCell& cell, const QModelIndex& index) {
                                               cell.setPosition(2);
                                               cell.setImages(index.row() == selectedRow ? selected : normal);
                                               cell.setOverDraw(0);
                                           },
                                           table));
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    // Four rows of 26 make 104 and the columns add up to 310, so the table fits the 320 by 110
    // page.
    table->verticalHeader()->setDefaultSectionSize(26);
    table->setShowGrid(false);
    table->setColumnWidth(0, 110);
    table->setColumnWidth(1, 150);
    table->setColumnWidth(2, 50);
    // The selected look comes from selectedRow alone, so clicking in the table can't change the
    // picture.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    QPalette palette = table->palette();
    // Base is the view's background and shows through the transparent edges of the bar pieces.
    palette.setColor(QPalette::Base, QColor(40, 40, 40));
    palette.setColor(QPalette::Text, QColor(235, 235, 235));
    table->setPalette(palette);
    return table;
}
} // namespace

void kxRegisterVersionsGridGalleryPages(KPGallery& gallery)
{
    // The builders are passed, not called, so registering doesn't touch the user default. The size
    // must hold the whole layout: 3 columns of 200 by 2 rows of 180 make 600 by 360.
    gallery.addPage({QStringLiteral("browser.grid.stacks"), QSize(600, 360),
                     QStringLiteral("3 by 2 items: a folded stack of 3 with its fold button lit, an unfolded stack of 2 "
                                    "joined by bands, a selected item, the active item, an offline item with a red badge"),
                     kxStacksPage});
    gallery.addPage({QStringLiteral("browser.grid.item.rating"), QSize(200, 180),
                     QStringLiteral("one item with rating 3 shown instead of the flag, label Red, the graded strip"),
                     kxRatingPage});
    gallery.addPage({QStringLiteral("browser.grid.empty"), QSize(400, 300),
                     QStringLiteral("an empty folder's grid covered by the \"Offload\" placeholder"), kxEmptyPage});
    gallery.addPage({QStringLiteral("browser.cells.imageBackground"), QSize(320, 110),
                     QStringLiteral("a bar over three columns (left cap, centre, right cap) on four rows, Slot2 selected"),
                     kxImageBackgroundPage});
}
