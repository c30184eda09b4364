/*
 * Exercises small browser widgets one by one, mostly without a window: their geometry, the pixels
 * they draw and their answers to a drag. Drawing is checked by rendering into an image and reading
 * single pixels, with sources chosen so that a wrong offset or tint shows. The last test needs a
 * whole library, because its text field takes its placeholder from the clips of the current folder
 * and has to follow both a change of folder and a new clip.
 */
#include "app/browser/KXDragTargetTableCellView.h"
#include "app/browser/KXGradientLineBox.h"
#include "app/browser/KXProjectSettingsTextField.h"
#include "app/browser/KXRepeatedImageView.h"
#include "app/browser/KXShadowView.h"
#include "app/browser/KXTintedImageView.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProductionInfo.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXFixedFolders.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/ui/KPBinding.h"
#include "shared/library/KXSelectionController.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <gtest/gtest.h>

using namespace XMManagedObjectContext;

TEST(KXShadowView, BandsAreWholePointsAndDrawnAtOnce)
{
    KXShadowView view;
    view.resize(100, 40);
    // Before any height is set, the top band is one point high and the bottom band is empty.
    EXPECT_EQ(view.topBandRect(), QRectF(0, 0, 100, 1));
    EXPECT_TRUE(view.bottomBandRect().isEmpty());
    view.setTopShadowHeight(2.7f);
    view.setBottomShadowHeight(3.2f);
    // Fractions are cut off, not rounded: 2.7 gives 2 and 3.2 gives 3. The bottom band then starts
    // at 40 - 3 = 37.
    EXPECT_EQ(view.topBandRect(), QRectF(0, 0, 100, 2));
    EXPECT_EQ(view.bottomBandRect(), QRectF(0, 37, 100, 3));
    // Drawn: the top rows dark, the third row untouched.
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Passing only DrawChildren leaves out the window background, so a pixel the view does not
    // paint keeps alpha 0.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(qAlpha(image.pixel(50, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 2)), 0);
    EXPECT_GT(qAlpha(image.pixel(50, 39)), 0);
}

TEST(KXGradientLineBox, AHalfPointLineAtTheMiddle)
{
    KXGradientLineBox box;
    box.resize(200, 20);
    // The line ends at the middle of the box instead of straddling it: 20 / 2 - 0.5 = 9.5, not
    // 9.75.
    EXPECT_EQ(box.lineRect(), QRectF(0, 9.5, 200, 0.5));
    const QGradientStops stops = KXGradientLineBox::lineStops();
    // The stops are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(stops.size(), 4);
    EXPECT_EQ(stops[1].first, 0.1);
    EXPECT_EQ(stops[2].first, 0.9);
    EXPECT_NEAR(stops[0].second.alphaF(), 0.2, 0.01);
    EXPECT_EQ(stops[1].second, QColor(Qt::white));
}

TEST(KXTintedImageView, TintRebuildsOnlyOnChangeAndClearingShowsTheSource)
{
    QImage source(8, 8, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the image is no longer being
    // painted when the view gets it. The left half is opaque and the right half stays transparent.
    QPainter(&source).fillRect(0, 0, 4, 8, Qt::white);
    KXTintedImageView view;
    view.setSourceImage(source);
    EXPECT_EQ(view.displayedImage(), source);
    view.setTintColor(Qt::red);
    // The count is taken after the first tint as a baseline, so the test does not depend on how
    // many rebuilds came before.
    const int rebuilds = view.imageRebuildCount();
    view.setTintColor(Qt::red);
    EXPECT_EQ(view.imageRebuildCount(), rebuilds);
    const QImage tinted = view.displayedImage();
    EXPECT_EQ(QColor(tinted.pixel(1, 1)), QColor(Qt::red));
    // The tint follows the source's alpha: the opaque left half turns red and the empty right half
    // stays empty.
    EXPECT_EQ(qAlpha(tinted.pixel(6, 1)), 0);
    // An invalid colour clears the tint.
    view.setTintColor(QColor());
    EXPECT_EQ(view.displayedImage(), source);
}

TEST(KXRepeatedImageView, TilesStayOnTheViewsTopLeftCornerWhenMoved)
{
    QImage tile(5, 3, QImage::Format_ARGB32);
    // Each pixel of the tile gets its own colour, so a pattern shifted by even one pixel would be
    // noticed.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            tile.setPixel(x, y, qRgb(x * 50, y * 100, 0));
    QWidget window;
    window.resize(200, 200);
    auto* view = new KXRepeatedImageView(&window);
    view->setImage(tile);
    view->setGeometry(0, 0, 40, 30);
    window.show();
    const QImage first = view->grab().toImage();
    // Neither 17 is a multiple of the tile's width 5 nor 23 of its height 3, so tiles laid from
    // the window's corner would show a different pattern after the move.
    view->move(17, 23);
    const QImage second = view->grab().toImage();
    EXPECT_EQ(first.convertToFormat(QImage::Format_RGB32), second.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(QColor(first.pixel(0, 0)), QColor(tile.pixel(0, 0)));
    // Pixel (7, 4) lies in the second tile across and down: 7 - 5 = 2 and 4 - 3 = 1.
    EXPECT_EQ(QColor(first.pixel(7, 4)), QColor(tile.pixel(2, 1)));
}

namespace {
// Names its types and nothing else.
struct KXTypesOnlyDelegate : KUDragTargetViewDelegate
{
    std::optional<QStringList> acceptedDragTypesForDragTargetView(KUDragTargetView*) override
    {
        return QStringList{QStringLiteral("text/plain")};
    }
};
} // namespace

TEST(KXDragTargetTableCellView, ADelegateThatDoesNotValidateRefusesAndItsDropFails)
{
    KXDragTargetTableCellView cell;
    KXTypesOnlyDelegate delegate;
    cell.setDragDelegate(&delegate);
    QMimeData data;
    data.setText(QStringLiteral("x"));
    const QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The dragged text matches the accepted type, yet no drop action is offered. The cell still
    // counts as being dragged over, until draggingExited() is called.
    EXPECT_EQ(cell.draggingEntered(drop), Qt::DropActions());
    EXPECT_TRUE(cell.isInDragging());
    EXPECT_FALSE(cell.performDragOperation(drop));
    cell.draggingExited();
    EXPECT_FALSE(cell.isInDragging());
}

TEST(KXProjectSettingsTextField, AnEmptyValueShowsTheFoldersDistinctClipValues)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    kxInsertFixedFolders(c);
    const KXFolderRef project = insertNewProjectWithName(c, QStringLiteral("P"));
    const KXFolderRef bin = insertNewMediaBinWithParent(c, project, QStringLiteral("B"));
    const KXFolderRef other = insertNewMediaBinWithParent(c, project, QStringLiteral("O"));
    const auto addClip = [&](const KXFolderRef& folder, const QString& director) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto production = library.insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
        production->setValueForKey(director, QStringLiteral("director"));
        clip->setProductionInfo(production);
        insertNewVersionWithResourceOwner(c, clip, folder->mediaBinInfo());
    };
    addClip(bin, QStringLiteral("Ann"));
    addClip(bin, QStringLiteral("Bo"));
    addClip(bin, QStringLiteral("Ann"));
    addClip(other, QStringLiteral("Cy"));
    ASSERT_TRUE(c->save());
    auto selection = std::make_shared<KXSelectionController>(library.context);
    selection->initSingleton();
    selection->setCurrentProject(project);
    selection->setCurrentFolder(bin);
    // The expected text comes from the model, so the test does not fix how the distinct names are
    // joined.
    const QString expected = bin->aggregatedProductionInfoForKey(QStringLiteral("director"));
    // Without this check, an empty expectation would match a placeholder that was never filled in.
    ASSERT_FALSE(expected.isEmpty());

    KXProjectSettingsTextField field;
    // The field is bound to the project's own director, which nothing here sets, so its value is
    // empty and the placeholder has to show. Binding comes before awakeFromNib(), after which the
    // last part of the key path is known.
    ASSERT_TRUE(KPBinding::bind(&field, QStringLiteral("value"), selection.get(),
                                QStringLiteral("currentProject.projectInfo.productionInfo.director")));
    field.awakeFromNib();
    EXPECT_EQ(field.lastObservedKeyPathComponent(), QStringLiteral("director"));
    // Pending events are run before each look at the placeholder, which leaves room for an update
    // that is put off to the event loop.
    QApplication::processEvents();
    EXPECT_EQ(field.placeholderText(), expected);
    selection->setCurrentFolder(other);
    QApplication::processEvents();
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Cy"));
    // This clip is not saved, so the placeholder must follow a change that exists only in the
    // context.
    addClip(other, QStringLiteral("Di"));
    QApplication::processEvents();
    EXPECT_EQ(field.placeholderText(), other->aggregatedProductionInfoForKey(QStringLiteral("director")));
    EXPECT_TRUE(field.text().isEmpty());
}
