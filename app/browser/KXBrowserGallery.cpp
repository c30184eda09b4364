/*
 * Builds sample widgets with fixed content and registers them as gallery pages, each with an
 * identifier, a size, a description and a function that makes it. Nothing is built during
 * registration; the functions hand over a new widget when called. Widgets that depend on a model,
 * controller or menu source are arranged so that this helper lives as long as the page. States
 * that normally come from the user, such as focus, hover, typed text or a selected row, are set in
 * code.
 */
#include "app/browser/KXBrowserGallery.h"

#include "app/browser/KXClipTableGallery.h"
#include "app/browser/KXFolderGallery.h"
#include "app/browser/KXEmptyViewPlaceholderController.h"
#include "app/browser/KXEmptyViewPlaceholderView.h"
#include "app/browser/KXGradeBinsGallery.h"
#include "app/browser/KXGradientSelectionTableView.h"
#include "app/browser/KXMainBrowserOutlineView.h"
#include "app/browser/KXMainBrowserOutlineViewController.h"
#include "app/browser/KXManageTableLayoutsController.h"
#include "app/browser/KXSaveTableLayoutController.h"
#include "app/browser/KXSidebarGallery.h"
#include "app/browser/KXTableHeaderMenuButton.h"
#include "app/browser/KXTableHeaderMenuSource.h"
#include "app/browser/KXVersionsGridGallery.h"
#include "app/browser/KXVolumesGallery.h"
#include "platform/core/KPIndexSet.h"
#include "platform/ui/KPGallery.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// A table of clips with rows 2-3 and 5 selected; focused in an active window or in none.
class KXGalleryGradientTable : public QWidget
{
public:
    // The flag decides two things: whether the table may take the focus at all, and whether
    // showEvent asks for it.
    explicit KXGalleryGradientTable(bool focused) : mFocused(focused)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        mModel.setHorizontalHeaderLabels({QStringLiteral("Clip"), QStringLiteral("Duration")});
        // Four clips to a reel: row 5 gives 5 / 4 + 1 = 2 and 5 % 4 + 1 = 2, so "A2C002", with the
        // duration "00:06:12:00".
        for (int row = 0; row < 8; ++row)
            mModel.appendRow({new QStandardItem(QStringLiteral("A%1C00%2").arg(row / 4 + 1).arg(row % 4 + 1)),
                              new QStandardItem(QStringLiteral("00:%1:12:00").arg(row + 1, 2, 10, QLatin1Char('0')))});
        mTable = new KXGradientSelectionTableView(this);
        // The view does not take ownership of its model, which is why the model is a member of the
        // page.
        mTable->setModel(&mModel);
        mTable->verticalHeader()->hide();
        mTable->verticalHeader()->setDefaultSectionSize(20);
        mTable->horizontalHeader()->setStretchLastSection(true);
        mTable->setShowGrid(false);
        mTable->setSelectionBehavior(QAbstractItemView::SelectRows);
        mTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Fixed colours make the rows independent of the application's palette. Text and
        // HighlightedText are equal, so selecting a row changes its background and not its
        // lettering.
        QPalette palette = mTable->palette();
        palette.setColor(QPalette::Base, QColor(38, 38, 38));
        palette.setColor(QPalette::Text, QColor(230, 230, 230));
        palette.setColor(QPalette::HighlightedText, QColor(230, 230, 230));
        mTable->setPalette(palette);
        // The unfocused page's table never takes the focus, whatever the window does.
        if (!mFocused)
            mTable->setFocusPolicy(Qt::NoFocus);
        // Has to come after setModel, which gives the view a new selection model and would drop an
        // earlier selection.
        mTable->selectRowIndexes(KPIndexSet{2, 3, 5}, false);
        layout->addWidget(mTable);
    }

protected:
    // Focus is requested here and not in the constructor because a widget that is not yet visible
    // cannot receive it. The window is made active first, since keyboard focus takes effect in the
    // active window.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!mFocused)
            return;
        QApplication::setActiveWindow(this);
        mTable->setFocus();
    }

private:
    bool mFocused;
    QStandardItemModel mModel;
    KXGradientSelectionTableView* mTable;
};

// A sheet's window shown as a page; the page keeps its controller.
class KXGallerySheet : public QWidget
{
public:
    // Takes over the controller, which must not be null, and embeds its window in the page.
    explicit KXGallerySheet(std::unique_ptr<KPWindowController> controller) : mController(std::move(controller))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* window = mController->window();
        // Giving the window a parent also resets its window flags, so it becomes an ordinary child
        // in the layout and no longer a top-level window.
        window->setParent(this);
        layout->addWidget(window);
    }

private:
    // As a member it is destroyed before the QWidget base deletes the remaining children, so the
    // controller goes first.
    std::unique_ptr<KPWindowController> mController;
};

QWidget* kxSaveSheetPage()
{
    auto controller = std::make_unique<KXSaveTableLayoutController>(
        QStringList{QStringLiteral("Editorial"), QStringLiteral("None"), QStringLiteral("All")},
        QStringList{QStringLiteral("Scene")});
    // Called for its effect, with the result dropped: the window is requested before its title
    // field is used.
    controller->window();
    controller->tableLayoutTitleField()->setText(QStringLiteral("Scene View"));
    return new KXGallerySheet(std::move(controller));
}

QWidget* kxManageSheetPage()
{
    QVariantList layouts;
    QStringList titles;
    // Fills both lists in step: "Day 2" becomes the second title and the second map, {"Day 2":
    // {}}. The title is appended first because the map takes its key from titles.last().
    for (const char* title : {"Scene", "Day 2", "Wide Shots"}) {
        titles.append(QString::fromLatin1(title));
        layouts.append(QVariantMap{{titles.last(), QVariantMap()}});
    }
    // These three have a title but no map, so titles ends up with six entries and layouts with
    // three.
    titles << QStringLiteral("Editorial") << QStringLiteral("None") << QStringLiteral("All");
    auto controller = std::make_unique<KXManageTableLayoutsController>(titles, layouts);
    controller->window();
    // Rows count from 0, so this selects "Day 2".
    controller->tableLayoutsTable()->selectRow(1);
    return new KXGallerySheet(std::move(controller));
}

// A header menu with two layouts and three columns, and its active layout item.
class KXGalleryMenuSource : public KXTableHeaderMenuSource
{
    KP_OBJECT(KXGalleryMenuSource)
public:
    // The active item is found by comparing texts; a title that matches neither layout leaves
    // mActive null, which stands for a custom layout.
    explicit KXGalleryMenuSource(const QString& activeLayout)
    {
        QMenu* layouts = mMenu.addMenu(QStringLiteral("Column Layouts"));
        for (const char* title : {"Editorial", "Scene"}) {
            QAction* item = layouts->addAction(QString::fromLatin1(title));
            if (item->text() == activeLayout)
                mActive = item;
        }
        mMenu.addSeparator();
        for (const char* title : {"Clip", "Duration", "Reel"})
            mMenu.addAction(QString::fromLatin1(title))->setCheckable(true);
    }
    // The method is const but callers need a menu they can open, hence the cast. The menu is a
    // member of the source, so callers must not delete it.
    QMenu* tableHeaderMenu() const override { return const_cast<QMenu*>(&mMenu); }
    QAction* activatedLayoutMenuItem() const override { return mActive; }

private:
    QMenu mMenu;
    // Points to an action owned by the submenu in mMenu, so it stays valid as long as the source
    // does.
    QAction* mActive = nullptr;
};

// The button on a dark toolbar strip.
class KXGalleryButtonStrip : public QWidget
{
public:
    explicit KXGalleryButtonStrip(const QString& activeLayout) : mSource(std::make_shared<KXGalleryMenuSource>(activeLayout))
    {
        // A plain widget does not paint its palette's background unless this is on; without it the
        // strip would not be dark.
        setAutoFillBackground(true);
        setPalette(QPalette(QColor(60, 60, 60)));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 4, 8, 4);
        auto* button = new KXTableHeaderMenuButton(this);
        // The button gets its own light text colour, set on a copy of its palette so that its
        // other colours stay as they were.
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, QColor(225, 225, 225));
        button->setPalette(palette);
        button->setReferencedTableHeaderMenuController(mSource);
        layout->addWidget(button);
        // Takes up the rest of the width, so the button stays on the left at its natural size.
        layout->addStretch(1);
    }

private:
    // The strip holds its own reference, so the source stays alive whatever kind of reference the
    // button keeps.
    std::shared_ptr<KXGalleryMenuSource> mSource;
};
// The versions table over the A1/A2/B1 listing: stack A expanded, A2 current with its frame.
QWidget* kxStacksTablePage()
{
    auto* view = new KXMainBrowserOutlineView;
    // Parented to the view, so the two are deleted together.
    auto* model = new QStandardItemModel(view);
    model->setHorizontalHeaderLabels({QStringLiteral("Clip"), QStringLiteral("Bin")});
    auto* a1 = new QStandardItem(QStringLiteral("A.mov"));
    a1->appendRow({new QStandardItem(QStringLiteral("A.mov")), new QStandardItem(QStringLiteral("Y"))});
    model->appendRow({a1, new QStandardItem(QStringLiteral("X"))});
    model->appendRow({new QStandardItem(QStringLiteral("B.mov")), new QStandardItem(QStringLiteral("X"))});
    view->setModel(model);
    // Works on the rows the model has at this moment, so it must follow setModel.
    view->expandAll();
    view->setActiveRowProvider([] { return 1; });
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(QColor(45, 45, 45)));
    return view;
}

// An empty bin: the placeholder with "Offload" under its image, the pointer over it.
QWidget* kxOffloadPlaceholderPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    page->setPalette(QPalette(QColor(45, 45, 45)));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of this empty widget, over which the placeholder is shown.
    scroll->setWidget(new QWidget);
    layout->addWidget(scroll);
    const QImage image = KXMainBrowserOutlineViewController::noVersionPlaceholderImage();
    // The controller lives as long as the page.
    auto* controller =
        new KXEmptyViewPlaceholderController(scroll->widget(), image, QStringLiteral("Offload"), QStringLiteral("offload:"));
    QObject::connect(page, &QObject::destroyed, [controller] { delete controller; });
    controller->showPlaceholder();
    // Sets the hover state directly, so the frame appears without a real pointer. The placeholder
    // is shown first.
    controller->placeholderView()->setMouseEntered(true);
    return page;
}
} // namespace

// Page functions that need no argument are passed as they are; the others are wrapped in a lambda
// that fixes the argument. The two gradient pages differ just in their flag, and the two button
// pages in the layout title they look for.
void kxRegisterBrowserGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("browser.table.stacks"), QSize(300, 120),
                     QStringLiteral("versions table A1 with A2 and B1, stack A expanded, A2 current with its white frame"),
                     kxStacksTablePage});
    gallery.addPage({QStringLiteral("browser.placeholder.offload"), QSize(400, 300),
                     QStringLiteral("empty bin: the placeholder with \"Offload\", hover frame on"), kxOffloadPlaceholderPage});
    gallery.addPage({QStringLiteral("browser.tables.gradient-focused"), QSize(240, 190),
                     QStringLiteral("clip table, rows 2-3 and 5 selected, focused in the active window"),
                     [] { return new KXGalleryGradientTable(true); }});
    gallery.addPage({QStringLiteral("browser.tables.gradient-unfocused"), QSize(240, 190),
                     QStringLiteral("the same table, its window inactive"), [] { return new KXGalleryGradientTable(false); }});
    gallery.addPage({QStringLiteral("browser.tableLayouts.save-sheet"), QSize(320, 110),
                     QStringLiteral("the save-layout sheet with \"Scene View\" typed"), kxSaveSheetPage});
    gallery.addPage({QStringLiteral("browser.tableLayouts.manage-sheet"), QSize(320, 220),
                     QStringLiteral("the manage-layouts sheet, three user layouts, the second selected"), kxManageSheetPage});
    gallery.addPage({QStringLiteral("browser.tableLayouts.button-active"), QSize(160, 30),
                     QStringLiteral("the layout button with \"Editorial\" active"),
                     [] { return new KXGalleryButtonStrip(QStringLiteral("Editorial")); }});
    gallery.addPage({QStringLiteral("browser.tableLayouts.button-custom"), QSize(160, 30),
                     QStringLiteral("the layout button with no active layout: \"Custom Layout\""),
                     [] { return new KXGalleryButtonStrip(QString()); }});
    // These functions add further browser pages to the same gallery, after the ones above.
    kxRegisterVolumesGalleryPages(gallery);
    kxRegisterFolderGalleryPages(gallery);
    kxRegisterVersionsGridGalleryPages(gallery);
    kxRegisterClipTableGalleryPages(gallery);
    kxRegisterSidebarGalleryPages(gallery);
    kxRegisterGradeBinsGalleryPages(gallery);
}
