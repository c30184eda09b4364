// The kit's table skin and cells against Qt's own, and lazily rendered thumbnails against plain
// images:
// - a 100,000-row table with the marble header, image-and-text and multiple-string cells
//   painting one screen at each scroll position / the same rows with Qt's default delegate and
//   header (goal 1.5);
// - 500 lazily rendered thumbnails repainted after their first paint / 500 plain images of the
//   same size (goal 1.2), and each representation rendered exactly once.
#include "bench/KorvaneBenchGoal.h"
#include "platform/image/KPColorSpace.h"
#include "platform/image/KPImage.h"
#include "ui/kit/KIContentCells.h"
#include "ui/kit/KILazyCIImageRep.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 100000;
// Both tables use this fixed height. A view 600 high has room for fewer than 14 such rows, so one
// painting touches a handful of the 100,000.
constexpr int kRowHeight = 44;

// Builds a QPixmap, which needs a running QApplication, so the models that call this can only be
// made after it.
QIcon clipIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(0xe8, 0xc5, 0x4a));
    return QIcon(pixmap);
}

// The same rows two ways: the kit's contents, or the plain roles Qt's default delegate shows.
class ClipsModel : public QAbstractTableModel
{
public:
    // The icon is made once here and handed out as implicitly shared copies, so data() never
    // builds a pixmap.
    explicit ClipsModel(bool kitContents) : mKit(kitContents), mIcon(clipIcon()) {}
    // A table has no children, so a valid parent must report zero rows; the same goes for the
    // columns.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // The section indexes this array directly. It stays in range because columnCount() reports
        // three columns, one for each title.
        static const char* titles[] = {"Clip", "Format", "Reel"};
        return QString::fromLatin1(titles[section]);
    }
    // The three strings are built before the role or the mode is looked at, so a call costs the
    // same string work in both models and the timings differ by what follows.
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The first number wraps at 997 and is padded to three digits, the second is the row
        // padded to six: row 1000 gives "A003C001000_230416".
        const QString name = QStringLiteral("A%1C%2_230416")
                                 .arg(index.row() % 997, 3, 10, QLatin1Char('0'))
                                 .arg(index.row(), 6, 10, QLatin1Char('0'));
        const QString format = QStringLiteral("ProRes 4444 · 3840 × 2160");
        // Row 100 gives 100 % 60 = 40 and 100 % 24 = 4, hence "00:40:04:00".
        const QString duration = QStringLiteral("00:%1:%2:00")
                                     .arg(index.row() % 60, 2, 10, QLatin1Char('0'))
                                     .arg(index.row() % 24, 2, 10, QLatin1Char('0'));
        if (mKit) {
            // In kit mode all content travels through the display role. The icon is inside the
            // first column's content, so the decoration role has nothing to add.
            if (role != Qt::DisplayRole)
                return {};
            switch (index.column()) {
            case 0:
                return QVariant::fromValue(KIImageAndTextCellContent::contentWithImage(mIcon, name, QSizeF(16, 16)));
            case 1:
                return QVariant::fromValue(KIMultipleAttributedStringCellContent::contentWithAttributedStrings(
                    {KPAttributedString::withFont(format, QStringLiteral("Helvetica"), 11),
                     KPAttributedString::withFont(duration, QStringLiteral("Helvetica"), 10)}));
            default:
                return QStringLiteral("R%1").arg(index.row() % 40);
            }
        }
        if (role == Qt::DecorationRole && index.column() == 0)
            return mIcon;
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return name;
        case 1:
            // The default delegate gets one text per cell, so the two strings that the kit cell
            // receives separately are joined by a line break.
            return format + QLatin1Char('\n') + duration;
        default:
            return QStringLiteral("R%1").arg(index.row() % 40);
        }
    }

private:
    bool mKit;
    QIcon mIcon;
};

// Builds and shows one table, skinned or plain, with the same size, row height and column widths.
// The caller owns the view, but the view does not own the model, so the model must outlive it;
// main() declares the models first for that reason.
std::unique_ptr<QTableView> table(QAbstractItemModel* model, bool kit)
{
    auto view = std::make_unique<QTableView>();
    view->setModel(model);
    view->resize(800, 600);
    view->verticalHeader()->hide();
    // Fixed sections keep rows from being resized, so both tables paint the same number of rows
    // per screen.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->resizeSection(0, 300);
    view->horizontalHeader()->resizeSection(1, 300);
    view->horizontalHeader()->setStretchLastSection(true);
    if (kit) {
        KIMarbelizer::marbelizeTableView(view.get());
        // A view does not take ownership of its column delegates; passing the view as parent is
        // what deletes them with it.
        view->setItemDelegateForColumn(0, new KICellDelegate(std::make_unique<KIImageAndTextCell>(), view.get()));
        view->setItemDelegateForColumn(1, new KICellDelegate(std::make_unique<KIMultipleAttributedStringCell>(), view.get()));
        view->setItemDelegateForColumn(2, new KICellDelegate(std::make_unique<KIVerticalCenteredTextCell>(), view.get()));
        // The widths are set again after the skin has been applied, so the columns match the plain
        // table's whatever the skin did to the header.
        view->horizontalHeader()->resizeSection(0, 300);
        view->horizontalHeader()->resizeSection(1, 300);
    }
    // With this attribute show() still lays the view out but puts no window on the screen. The
    // events are then processed so that the scroll range is settled before scrollAndPaint() reads
    // the bar's maximum.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    QApplication::processEvents();
    return view;
}

// One screen painted at each of 60 scroll positions spread over the table.
double scrollAndPaint(QTableView& view)
{
    QImage screen(view.size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    return korvaneBenchFastest(5, [&] {
        for (int step = 0; step < 60; ++step) {
            // Step 0 is the top and step 59 the very end. Multiplying before dividing keeps the
            // positions evenly spread, and 64 bits keep the product from overflowing: with a
            // maximum of 99,990, step 1 lands on 1694.
            bar->setValue(int(qint64(bar->maximum()) * step / 59));
            QPainter painter(&screen);
            view.render(&painter);
        }
    });
}

// Leaves the pixels as they are and only adds up how many it was given, which turns renders into
// something countable. The counter is mutable because apply() is const, and atomic so that calls
// from several threads would still add up.
class CountingKernel : public KPPointwiseKernel
{
public:
    void apply(float*, int count) const override { pixels += count; }
    mutable std::atomic<qint64> pixels{0};
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bool ok = true;

    ClipsModel kitModel(true);
    ClipsModel plainModel(false);
    const auto kitTable = table(&kitModel, true);
    const auto plainTable = table(&plainModel, false);
    // Warm both once: fonts, glyph caches and icon pixmaps.
    scrollAndPaint(*kitTable);
    scrollAndPaint(*plainTable);
    const double kit = scrollAndPaint(*kitTable);
    const double plain = scrollAndPaint(*plainTable);
    std::printf("100,000-row table, 60 screens: kit %.1f ms, Qt's default %.1f ms\n", kit * 1e3, plain * 1e3);
    // The compound assignment evaluates the goal even when an earlier one has failed, so each
    // result is still worked out.
    ok &= korvaneBenchGoal("marble table screen / default delegate and header", kit / plain, "<=", 1.5);

    constexpr int kThumbnails = 500;
    constexpr int kWidth = 160;
    constexpr int kHeight = 90;
    auto kernel = std::make_shared<CountingKernel>();
    std::vector<std::unique_ptr<KILazyCIImageRep>> lazy;
    std::vector<QImage> plainImages;
    for (int i = 0; i < kThumbnails; ++i) {
        // Each byte gets a grey level from 30 to 229, then every fourth byte is overwritten with
        // full alpha. Thumbnail 250 has level 250 % 200 + 30 = 80, the same grey as its plain
        // counterpart below.
        QByteArray pixels(kWidth * kHeight * 4, char(i % 200 + 30));
        for (qsizetype alpha = 3; alpha < pixels.size(); alpha += 4)
            pixels[alpha] = char(0xff);
        const auto bitmap = KPImage::imageWithBitmap(pixels, kWidth, kHeight, kWidth * 4, KPPixelFormat::RGBA8);
        // All 500 representations share one kernel, so its counter is the total over the whole
        // set.
        lazy.push_back(KILazyCIImageRep::withImage(bitmap->imageByApplyingPointwiseKernel(kernel), KPColorSpace::sRGB()));
        QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(i % 200 + 30, i % 200 + 30, i % 200 + 30));
        plainImages.push_back(image);
    }
    QImage target(kWidth * 5, kHeight * 10, QImage::Format_ARGB32_Premultiplied);
    // The target holds 5 by 10 cells and the thumbnails wrap round it. Number 57 goes to column 2
    // and row 11 % 10 = 1, at (320, 90), over number 7.
    const auto rowRect = [&](int i) { return QRectF((i % 5) * kWidth, ((i / 5) % 10) * kHeight, kWidth, kHeight); };
    {
        // The first paint is left untimed, since this is where the rendering is expected. The
        // scope ends this painter before the next one opens, as an image can have only one active
        // painter.
        QPainter painter(&target);
        for (int i = 0; i < kThumbnails; ++i)
            lazy[size_t(i)]->drawInRect(&painter, rowRect(i));
    }
    // Copies the count now, as the kernel's counter lives on through the repaints.
    const qint64 firstPaint = kernel->pixels;
    QPainter painter(&target);
    const double repaint = korvaneBenchFastest(7, [&] {
        for (int i = 0; i < kThumbnails; ++i)
            lazy[size_t(i)]->drawInRect(&painter, rowRect(i));
    });
    const double images = korvaneBenchFastest(7, [&] {
        for (int i = 0; i < kThumbnails; ++i)
            painter.drawImage(rowRect(i), plainImages[size_t(i)]);
    });
    painter.end();
    std::printf("500 thumbnails repainted: lazy %.2f ms, plain images %.2f ms\n", repaint * 1e3, images * 1e3);
    ok &= korvaneBenchGoal("lazy thumbnails repainted / plain images", repaint / images, "<=", 1.2);
    // One render of a thumbnail is 160 × 90 = 14,400 pixels. If each is rendered once, the counter
    // stands at 7,200,000, which makes 500 renders and a ratio of exactly 1.0; a second render of
    // even one would exceed the goal.
    const double renders = double(kernel->pixels) / (double(kWidth) * kHeight);
    std::printf("renders after the first paint %.0f, after the repaints %.0f\n", double(firstPaint) / (kWidth * kHeight),
                renders);
    ok &= korvaneBenchGoal("renders per representation", renders / kThumbnails, "<=", 1.0);
    return ok ? 0 : 1;
}
