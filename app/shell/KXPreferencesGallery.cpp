/*
 * Builds four gallery pages: three hold a preferences pane, the fourth a table beside its opened
 * header menu. Each builder returns a new widget without a parent, and the controllers behind it
 * sit in a keeper that is a child of that widget, so deleting the page also drops the page's hold
 * on them. Where a page depends on stored settings, they are written to the user defaults before
 * the pane is made, so that it comes up on known values.
 */
#include "app/shell/KXPreferencesGallery.h"

#include "app/browser/KXTableHeaderView.h"
#include "app/shell/KXPreferencesGeneralViewController.h"
#include "app/shell/KXPreferencesIngestViewController.h"
#include "app/shell/KXPreferencesVisualControlsViewController.h"
#include "app/shell/KXTableHeaderMenuController.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPTableColumn.h"
#include "shared/media/KXFilePattern.h"

#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

// Keeps a page's controllers as long as its widget.
class KXPreferencesGalleryKeeper : public QObject
{
public:
    explicit KXPreferencesGalleryKeeper(QWidget* page) : QObject(page) {}
    // The void element type lets controllers of unrelated classes share one list; each is still
    // destroyed as its real type, because make_shared fixed the deleter.
    std::vector<std::shared_ptr<void>> kept;
};

// A page showing a new pane of the class.
template <typename Pane> QWidget* kxPanePage()
{
    auto* page = new QWidget;
    auto* keeper = new KXPreferencesGalleryKeeper(page);
    auto pane = std::make_shared<Pane>();
    keeper->kept.push_back(pane);
    if (pane->view()) {
        pane->view()->setParent(page);
        // Reparenting a widget hides it, so the view has to be shown again explicitly.
        pane->view()->show();
    }
    return page;
}

QWidget* kxVisualControlsPage()
{
    KPUserDefaults::standardUserDefaults().setInteger(2, KXClippingAdjustmentUnitIndexKey);
    return kxPanePage<KXPreferencesVisualControlsViewController>();
}

QWidget* kxIngestPanePage()
{
    // Has to precede the pane, whose two editors load their stored lists while it is being built.
    KXFilePatternPredicateFactory::setDefaultPatterns();
    return kxPanePage<KXPreferencesIngestViewController>();
}

// A table with columns a to e (b, c and d hideable, d hidden) and two saved layouts; the header
// menu drawn beside it as it opens over column c.
QWidget* kxHeaderMenuPage()
{
    auto* page = new QWidget;
    auto* keeper = new KXPreferencesGalleryKeeper(page);
    auto* layout = new QVBoxLayout(page);
    auto* model = new QStandardItemModel(3, 5, page);
    model->setHorizontalHeaderLabels({"Clip", "Reel", "Scene", "Take", "Duration"});
    // Columns 0 to 4 get the identifiers a to e, which the controller's list and the lookup of d
    // below rely on.
    for (int column = 0; column < 5; ++column)
        model->setHeaderData(column, Qt::Horizontal, QString(QChar(u'a' + column)),
                             KPTableColumns::KPTableColumnIdentifierRole);
    auto* table = new QTableView;
    auto* header = new KXTableHeaderView(Qt::Horizontal, table);
    table->setHorizontalHeader(header);
    table->setModel(model);
    table->setFixedHeight(110);
    layout->addWidget(table);
    auto controller = std::make_shared<KXTableHeaderMenuController>(table, QStringList{"b", "c", "d"},
                                                                    QStringLiteral("KXGalleryTable-TableColumns"), true);
    keeper->kept.push_back(controller);
    controller->saveTableLayoutWithName(QStringLiteral("Editorial"));
    controller->hide(true, KPTableColumns::of(table).tableColumnWithIdentifier(QStringLiteral("d")));
    // Index 2 is column c. It is set before menuWillOpen, which is called by hand here because no
    // click opens the menu.
    header->setLastClickedColumnIndex(2);
    controller->menuWillOpen();
    QMenu* menu = controller->tableHeaderMenu();
    // A QMenu is a popup window by default; the Qt::Widget flag makes it an ordinary child that
    // the layout can place.
    menu->setParent(page, Qt::Widget);
    layout->addWidget(menu);
    menu->show();
    return page;
}

} // namespace

void kxRegisterPreferencesGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("shell.preferences.general"), QSize(580, 300),
                     QStringLiteral("the general pane with the registered defaults"),
                     kxPanePage<KXPreferencesGeneralViewController>});
    gallery.addPage({QStringLiteral("shell.preferences.visualControls"), QSize(580, 200),
                     QStringLiteral("the visual controls pane in the 10-bit unit with the default colours"),
                     kxVisualControlsPage});
    gallery.addPage({QStringLiteral("shell.preferences.ingest"), QSize(580, 520),
                     QStringLiteral("the ingest pane with the default single-file and ignore patterns"), kxIngestPanePage});
    gallery.addPage({QStringLiteral("shell.tableHeader.menu"), QSize(520, 320),
                     QStringLiteral("the header menu of a table opened over column c, with a user layout"), kxHeaderMenuPage});
}
