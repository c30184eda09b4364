/*
 * Pushes the theme's colours into the views of a finished layout, in a single pass. Colours are
 * looked up by text key through KIColorizer and handed to each view by the means it offers: a
 * palette, a setter, plain fields or, for the dark cells, the key itself. The outlets must be set
 * before awakeFromNib() runs, since a view connected later gets nothing until the next call. Views
 * of one kind share their keys, so changing a key here recolours the whole group.
 */
#include "app/shell/KXUserInterfaceConfigurator.h"

#include "platform/ui/KPBox.h"
#include "platform/ui/KPTabBar.h"
#include "shared/shell/KXScrollView.h"
#include "shared/shell/KXScroller.h"
#include "ui/kit/KIColorizedTextFields.h"
#include "ui/kit/KIColorizedViews.h"
#include "ui/kit/KIColorizer.h"
#include "ui/kit/KIHUDPanel.h"

#include <QAbstractScrollArea>
#include <QTableView>
#include <QTreeView>

namespace {
// The theme's colour of the key; none (an invalid colour) when the theme has none.
QColor kxThemeColor(const char* key)
{
    // A value that does not convert to a colour comes out as a default QColor, for which isValid()
    // is false.
    return KIColorizer::colorForIdentifier(QString::fromLatin1(key)).value<QColor>();
}

// A scroll area's background: its viewport filled with the colour; without one the area keeps
// the style's background.
void kxSetScrollAreaBackground(QAbstractScrollArea* area, const QColor& color)
{
    // An invalid QColor still carries the components of black, so it must not reach the palette.
    if (!color.isValid())
        return;
    // Only the viewport's palette is changed, on a copy that is then set back. Both roles get the
    // colour because the automatic fill paints with whichever background role the viewport has.
    QWidget* viewport = area->viewport();
    QPalette palette = viewport->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    viewport->setPalette(palette);
    viewport->setAutoFillBackground(true);
}

// Colours one tab bar from four keys, passed in because the main window's bars and the report
// sheet's bar use different key families. All four have the same type, so the compiler does not
// notice a swapped pair: the order is top, bottom, start, end.
void kxThemeTabBar(KPTabBar* bar, const char* top, const char* bottom, const char* start, const char* end)
{
    bar->setTopBorderColor(kxThemeColor(top));
    bar->setBottomBorderColor(kxThemeColor(bottom));
    bar->setGradientStartColor(kxThemeColor(start));
    bar->setGradientEndColor(kxThemeColor(end));
}
} // namespace

void KXUserInterfaceConfigurator::awakeFromNib()
{
    // Looked up once for all the content views that follow. The list below needs one common
    // element type, hence the casts of the tree and the table to QAbstractScrollArea, which in
    // turn need the full class definitions included above.
    const QColor content = kxThemeColor("center.content.background");
    // 1: content backgrounds, in the order the views are listed.
    for (QAbstractScrollArea* area :
         {static_cast<QAbstractScrollArea*>(mClipTableOutlineView), static_cast<QAbstractScrollArea*>(mVolumesTableView),
          mStatisticsViewScrollView, mCollectionViewScrollView, mVolumesViewScrollView})
        if (area)
            kxSetScrollAreaBackground(area, content);
    // From here on the views take the colour through their own setters, which are called even when
    // the theme has no such colour; the validity check above covers only the plain scroll areas.
    if (mScrollView)
        mScrollView->setBackgroundColor(content);
    if (mScrollHorizontal)
        mScrollHorizontal->setBackgroundColor(content);
    if (mScrollVertical)
        mScrollVertical->setBackgroundColor(content);
    if (mTopRightSquareOutlineView)
        mTopRightSquareOutlineView->setBackgroundColor(content);
    if (mScrollView2)
        mScrollView2->setBackgroundColor(content);
    if (mScrollHorizontal2)
        mScrollHorizontal2->setBackgroundColor(content);
    if (mScrollVertical2)
        mScrollVertical2->setBackgroundColor(content);
    // 2 and 3: the sort-order box.
    if (mCollectionViewSortOrderBox) {
        mCollectionViewSortOrderBox->setBorderColor(kxThemeColor("divider"));
        mCollectionViewSortOrderBox->setFillColor(kxThemeColor("center.content.background"));
    }
    // 4: the gradient boxes, each completely before the next.
    for (KIGradientBox* box : {mVolumesGradientBox, mMainBrowserGradientBox, mBottomGradientBox, mLibraryGradientBox}) {
        // An unset box skips only itself; the boxes after it are still themed.
        if (!box)
            continue;
        // These are plain fields, so assigning them does not itself ask for a repaint.
        box->fillStartingColor = kxThemeColor("tabBar.start");
        box->fillEndingColor = kxThemeColor("tabBar.end");
        box->bottomBorderColor = kxThemeColor("tabBar.bottom");
        box->topBorderColor = kxThemeColor("tabBar.top");
        // The colours alone are not enough: the gradient and both borders are also switched on
        // here.
        box->drawsGradient = true;
        box->drawsBottomBorder = true;
        box->drawsTopBorder = true;
        // Requested once, after the four colours and three switches are set, so the box is
        // repainted with all of them.
        box->update();
    }
    // 5: the main window's tab bars.
    for (KPTabBar* bar : {mVolumesViewTabBar, mSummaryViewTabBar, mInformationViewTabBar, mMainBrowserTabBar})
        if (bar)
            kxThemeTabBar(bar, "tabBar.top", "tabBar.bottom", "tabBar.start", "tabBar.end");
    // 6: dividers.
    for (KIColorizedSplitView* split :
         {mPrimarySplitView, mSecondarySplitView, mLeftSplitView, mRightSplitView, mVolumesSplitView})
        if (split)
            split->setDividerColor(kxThemeColor("divider"));
    // 7 and 8: the library and information boxes.
    if (mLibraryBox)
        mLibraryBox->setFillColor(kxThemeColor("library.background"));
    // Uses the same key as the content views, so this box follows their background, while the
    // library box has a key of its own.
    if (mInformationBox)
        mInformationBox->setFillColor(kxThemeColor("center.content.background"));
    // 9: the report sheet's tab bar in the sheets' colours.
    if (mReportExportSheetTabBar) {
        // The same helper as for the main window's bars, but with the modal keys, so sheets can
        // differ from the window in the theme.
        kxThemeTabBar(mReportExportSheetTabBar, "modalTabBar.top", "modalTabBar.bottom", "modalTabBar.start",
                      "modalTabBar.end");
        // The selected tab's gradient is a list of colours, converted entry by entry in the
        // theme's order. A value that is not a list gives no entries, and the bar is then handed
        // an empty list.
        QList<QColor> selected;
        for (const QVariant& colour :
             KIColorizer::colorsForIdentifier(QStringLiteral("modalTabBar.selectedItemGradientColors")).toList())
            selected.append(colour.value<QColor>());
        mReportExportSheetTabBar->setSelectedItemGradientColors(selected);
    }
    // 10: the report sheet's window.
    if (mReportExportSheetWindow)
        mReportExportSheetWindow->setBottomBackgroundColor(kxThemeColor("modalSheet.background"));
    // 11: the dark cells read their colours from the identifier's keys.
    for (KIColorizedSimpleTextFieldCell* cell :
         {mDarkTextFieldCell1, mDarkTextFieldCell2, mDarkTextFieldCell3, mDarkTextFieldCell4})
        if (cell)
            cell->setColorIdentifier(QStringLiteral("darkInformation.label"));
}
