#pragma once

class KIColorizedSimpleTextFieldCell;
class KIColorizedSplitView;
class KIColorizedView;
class KIGradientBox;
class KIHUDPanel;
class KPBox;
class KPTabBar;
class KXScrollView;
class KXScroller;
class KXShadowView;
class QAbstractScrollArea;
class QTableView;
class QTreeView;

// Themes the views of a layout: the layout sets the outlets it has (plain pointers, none owned)
// and calls awakeFromNib() once it is built, which reads each theme colour by key and sets it
// on the connected views, in a fixed order; outlets left unset are skipped, and a key the theme
// lacks sets no colour. Later theme changes are not followed.
class KXUserInterfaceConfigurator
{
public:
#define KX_CONFIGURATOR_OUTLET(Type, name, Name)                                                                            \
public:                                                                                                                     \
    Type* name() const                                                                                                      \
    {                                                                                                                       \
        return m##Name;                                                                                                     \
    }                                                                                                                       \
    void set##Name(Type* view)                                                                                              \
    {                                                                                                                       \
        m##Name = view;                                                                                                     \
    }                                                                                                                       \
                                                                                                                            \
private:                                                                                                                    \
    Type* m##Name = nullptr;

    KX_CONFIGURATOR_OUTLET(KPTabBar, mainBrowserTabBar, MainBrowserTabBar)
    KX_CONFIGURATOR_OUTLET(KPTabBar, summaryViewTabBar, SummaryViewTabBar)
    KX_CONFIGURATOR_OUTLET(KPTabBar, informationViewTabBar, InformationViewTabBar)
    KX_CONFIGURATOR_OUTLET(KPTabBar, volumesViewTabBar, VolumesViewTabBar)
    KX_CONFIGURATOR_OUTLET(KPTabBar, reportExportSheetTabBar, ReportExportSheetTabBar)
    KX_CONFIGURATOR_OUTLET(KIGradientBox, mainBrowserGradientBox, MainBrowserGradientBox)
    KX_CONFIGURATOR_OUTLET(KIGradientBox, libraryGradientBox, LibraryGradientBox)
    KX_CONFIGURATOR_OUTLET(KIGradientBox, bottomGradientBox, BottomGradientBox)
    KX_CONFIGURATOR_OUTLET(KIGradientBox, volumesGradientBox, VolumesGradientBox)
    KX_CONFIGURATOR_OUTLET(KPBox, libraryBox, LibraryBox)
    KX_CONFIGURATOR_OUTLET(KPBox, informationBox, InformationBox)
    KX_CONFIGURATOR_OUTLET(KPBox, collectionViewSortOrderBox, CollectionViewSortOrderBox)
    KX_CONFIGURATOR_OUTLET(QAbstractScrollArea, collectionViewScrollView, CollectionViewScrollView)
    KX_CONFIGURATOR_OUTLET(QAbstractScrollArea, statisticsViewScrollView, StatisticsViewScrollView)
    KX_CONFIGURATOR_OUTLET(QAbstractScrollArea, volumesViewScrollView, VolumesViewScrollView)
    KX_CONFIGURATOR_OUTLET(QTableView, volumesTableView, VolumesTableView)
    KX_CONFIGURATOR_OUTLET(QTreeView, clipTableOutlineView, ClipTableOutlineView)
    // Held but not themed here.
    KX_CONFIGURATOR_OUTLET(KXShadowView, summaryTabBarShadowView, SummaryTabBarShadowView)
    KX_CONFIGURATOR_OUTLET(KXShadowView, summaryShadowView, SummaryShadowView)
    KX_CONFIGURATOR_OUTLET(KXShadowView, mainBrowserShadowView, MainBrowserShadowView)
    KX_CONFIGURATOR_OUTLET(KIColorizedSplitView, primarySplitView, PrimarySplitView)
    KX_CONFIGURATOR_OUTLET(KIColorizedSplitView, secondarySplitView, SecondarySplitView)
    KX_CONFIGURATOR_OUTLET(KIColorizedSplitView, leftSplitView, LeftSplitView)
    KX_CONFIGURATOR_OUTLET(KIColorizedSplitView, rightSplitView, RightSplitView)
    KX_CONFIGURATOR_OUTLET(KIColorizedSplitView, volumesSplitView, VolumesSplitView)
    KX_CONFIGURATOR_OUTLET(KIHUDPanel, reportExportSheetWindow, ReportExportSheetWindow)
    KX_CONFIGURATOR_OUTLET(KIColorizedSimpleTextFieldCell, darkTextFieldCell1, DarkTextFieldCell1)
    KX_CONFIGURATOR_OUTLET(KIColorizedSimpleTextFieldCell, darkTextFieldCell2, DarkTextFieldCell2)
    KX_CONFIGURATOR_OUTLET(KIColorizedSimpleTextFieldCell, darkTextFieldCell3, DarkTextFieldCell3)
    KX_CONFIGURATOR_OUTLET(KIColorizedSimpleTextFieldCell, darkTextFieldCell4, DarkTextFieldCell4)
    KX_CONFIGURATOR_OUTLET(KXScrollView, scrollView, ScrollView)
    KX_CONFIGURATOR_OUTLET(KXScrollView, scrollView2, ScrollView2)
    KX_CONFIGURATOR_OUTLET(KXScroller, scrollHorizontal, ScrollHorizontal)
    KX_CONFIGURATOR_OUTLET(KXScroller, scrollVertical, ScrollVertical)
    KX_CONFIGURATOR_OUTLET(KXScroller, scrollHorizontal2, ScrollHorizontal2)
    KX_CONFIGURATOR_OUTLET(KXScroller, scrollVertical2, ScrollVertical2)
    KX_CONFIGURATOR_OUTLET(KIColorizedView, topRightSquareOutlineView, TopRightSquareOutlineView)
#undef KX_CONFIGURATOR_OUTLET

public:
    // Applies the theme: content backgrounds, the sort-order box, the gradient boxes, the tab
    // bars, the dividers, the library and information boxes, the report sheet's tab bar and
    // window, the dark text cells.
    void awakeFromNib();
};
