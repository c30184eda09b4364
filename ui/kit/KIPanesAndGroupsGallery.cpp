/*
 * Builds four sample pages from the kit's own controls and hands their builder functions to a
 * KPGallery under fixed names. The preferences page gets its window from a layout registered by
 * name and its panes by class name, so those strings must agree between the classes, the layout
 * and the controller. Both sort selector pages start from one helper that fills a model and
 * collects the resulting tiles by element name. Builders return bare widgets, so the controllers
 * behind them are kept alive in a static list. The dragging page also installs a stopped clock for
 * as long as its view lives.
 */
#include "ui/kit/KIPanesAndGroupsGallery.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPClock.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPGallery.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIControlEnablement.h"
#include "ui/kit/KIGroupSortSelector.h"
#include "ui/kit/KIPreferencesWindowController.h"
#include "utilities/operations/ui/KUActionTarget.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>
#include <vector>

namespace {

// The pages' controllers live as long as the program: their windows and views are the pages.
std::vector<std::unique_ptr<KPResponder>>& galleryControllers()
{
    // Built on first use and only ever added to: building a page with a controller twice keeps
    // both controllers.
    static std::vector<std::unique_ptr<KPResponder>> controllers;
    return controllers;
}

QWidget* paneView(const QSize& size, const QStringList& lines)
{
    auto* view = new QWidget;
    view->resize(size);
    int y = 16;
    for (const QString& line : lines) {
        auto* box = new QCheckBox(line, view);
        // Only the first row has y 16, so it alone is checked. Three lines put the boxes at 16, 44
        // and 72, and the last ends at 94, inside the 120 of the reports pane.
        box->setChecked(y == 16);
        box->setGeometry(20, y, size.width() - 40, 22);
        y += 28;
    }
    return view;
}

class KIGalleryGeneralPane : public KPViewController
{
    KP_OBJECT(KIGalleryGeneralPane)

public:
    KIGalleryGeneralPane() { setView(paneView(QSize(360, 90), {QStringLiteral("Verify every copy")})); }
};
// The pane is created from this name, which must match the string in controllerIdentifiers(); a
// name the registry cannot resolve leaves the window's content as it was.
KP_REGISTER_CLASS(KIGalleryGeneralPane, KPViewController);

class KIGalleryReportsPane : public KPViewController
{
    KP_OBJECT(KIGalleryReportsPane)

public:
    KIGalleryReportsPane()
    {
        setView(paneView(QSize(420, 120), {QStringLiteral("Write a PDF report after each offload"),
                                           QStringLiteral("Include thumbnails"), QStringLiteral("Send by mail")}));
    }
};
KP_REGISTER_CLASS(KIGalleryReportsPane, KPViewController);

constexpr int kGalleryToolbarHeight = 36;

class KIGalleryPreferencesWindowController : public KIPreferencesWindowController
{
    KP_OBJECT(KIGalleryPreferencesWindowController)

public:
    // Two identifiers can share a pane class. "developer" is also in hiddenIdentifier(), so
    // windowDidLoad() takes its item out of the toolbar and two of the three remain.
    QMap<QString, QString> controllerIdentifiers() const override
    {
        return {{QStringLiteral("general"), QStringLiteral("KIGalleryGeneralPane")},
                {QStringLiteral("reports"), QStringLiteral("KIGalleryReportsPane")},
                {QStringLiteral("developer"), QStringLiteral("KIGalleryGeneralPane")}};
    }
    QString defaultIdentifier() const override { return QStringLiteral("general"); }
    QSet<QString> hiddenIdentifier() const override { return {QStringLiteral("developer")}; }
    // The same name as in kGalleryPreferencesLayout, which ties the controller to that layout.
    QString nibName() const override { return QStringLiteral("KIGalleryPreferences"); }
};

const KPLayoutRegistration kGalleryPreferencesLayout("KIGalleryPreferences", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KIPreferencesWindowController*>(&owner);
    // The layout has to hand its toolbar and content view to a preferences controller, so for
    // another kind of owner it builds nothing.
    if (!controller)
        return nullptr;
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Preferences"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new QToolBar;
    toolbar->setFixedHeight(kGalleryToolbarHeight);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* group = new QActionGroup(toolbar);
    for (const auto& [identifier, title] :
         {std::pair{"general", "General"}, std::pair{"reports", "Reports"}, std::pair{"developer", "Developer"}}) {
        QAction* item = toolbar->addAction(QString::fromLatin1(title));
        // The controller compares its identifiers with the object name, not with the title; an
        // item without this name could not be selected or hidden.
        item->setObjectName(QString::fromLatin1(identifier));
        item->setCheckable(true);
        group->addAction(item);
    }
    auto* content = new QWidget;
    // Adding to the layout also makes the window the parent of both widgets, which were created
    // without one.
    layout->addWidget(toolbar);
    layout->addWidget(content, 1);
    window->resize(510, 200);
    controller->setToolbar(toolbar);
    controller->setContentView(content);
    return window;
});

// The second pane, selected and built without the user defaults that a switch writes.
QWidget* preferencesPage()
{
    auto controller = std::make_unique<KIGalleryPreferencesWindowController>();
    QWidget* window = controller->window();
    for (QAction* item : controller->toolbar()->actions())
        item->setChecked(item->objectName() == QLatin1String("reports"));
    // switchToViewWithIdentifier() would also call showWindow() on this still invisible window.
    // Without animation the window has its final frame before the page is returned.
    controller->switchToSubviewWithControllerClass(QStringLiteral("KIGalleryReportsPane"), false);
    galleryControllers().push_back(std::move(controller));
    return window;
}

// An action target that stays invalid, and a plain responder that answers its action.
class KIGalleryInvalidTarget : public KUActionTarget
{
public:
    KIGalleryInvalidTarget() { setSelectors({QStringLiteral("archiveToTape:")}); }
};

QWidget* actionButtonsPage()
{
    // Both targets are made once, shared by all calls and not deleted, so they outlast the buttons
    // that point at them.
    static auto* invalid = new KIGalleryInvalidTarget;
    static auto* valid = [] {
        auto* responder = new KPResponder;
        responder->setActionHandler(QStringLiteral("archiveToTape:"), [](QObject*) {});
        return responder;
    }();
    auto* page = new QWidget;
    page->resize(300, 60);
    auto* archive = new KIActionTargetButton(QStringLiteral("Archive to Tape"), page);
    archive->setAction(QStringLiteral("archiveToTape:"));
    archive->setTarget(invalid);
    archive->setGeometry(15, 16, 130, 28);
    auto* again = new KIActionTargetUnanchoredButton(QStringLiteral("Archive Again"), page);
    again->setAction(QStringLiteral("archiveToTape:"));
    again->setTarget(valid);
    again->setGeometry(160, 16, 125, 28);
    const QStringList selectors = invalid->selectors();
    // Posted last, when both buttons have their action and target. The object is the address of a
    // local list, so it is good only until this function returns.
    KPNotificationCenter::defaultCenter().post(KUActionTargetStateCouldHaveBeenChangedNotification, &selectors);
    return page;
}

// A clock that stands still where it is set and runs nothing, so that a page shows glides in
// flight; installed while its page lives.
class KIGalleryStoppedClock final : public KPClock
{
public:
    double now() const override { return mNow; }
    // The callback is dropped: the caller gets a ticket as usual, but nothing will run for it,
    // which leaves cancel() with nothing to undo.
    Ticket schedule(double, bool, Callback) override { return newTicket(); }
    void cancel(Ticket) override {}
    double mNow = 0;
};

class KIGalleryClockHolder : public QObject
{
public:
    explicit KIGalleryClockHolder(QObject* parent) : QObject(parent) { mPrevious = KPClock::install(&mClock); }
    // This body runs before mClock is destroyed, so the clock is replaced while it still exists.
    // Holders that overlap must end in the reverse order of their creation, since each puts back
    // the clock it found.
    ~KIGalleryClockHolder() override { KPClock::install(mPrevious); }
    KIGalleryStoppedClock mClock;

private:
    KPClock* mPrevious = nullptr;
};

// Groups of two, one and two tiles in a strip 60 × 300, settled.
KIGroupSortSelectorController* sortSelector(QMap<QString, KIGroupElementSortView*>& tiles)
{
    auto model = std::make_shared<KIGroupController>();
    auto controller = std::make_unique<KIGroupSortSelectorController>(model);
    controller->view()->resize(60, 300);
    controller->setEnabled(true);
    const QList<QList<std::pair<const char*, QColor>>> groups{
        {{"Lift", QColor(0xd9, 0x6a, 0x5b)}, {"Gamma", QColor(0xe8, 0xc5, 0x4a)}},
        {{"Gain", QColor(0x6a, 0xb0, 0x6b)}},
        {{"Saturation", QColor(0x5b, 0x8f, 0xd9)}, {"Curves", QColor(0xa8, 0x7b, 0xd0)}}};
    for (const auto& members : groups) {
        const KIGroupRef group = KIGroup::group();
        model->addGroup(group);
        for (const auto& [name, color] : members)
            model->addElement(KIGroupElement::element(QString::fromLatin1(name), color), group);
    }
    for (const KIGroupElementRef& element : model->arrangedElements()) {
        KIGroupElementSortView* tile = KIGroupSortSelectorController::sortViewForElement(*element);
        // Drops any glide begun while the elements were added, so that both pages start from tiles
        // at rest.
        tile->layer()->removeAllAnimations();
        // The name is the key, so element names must differ; a repeated one would replace the
        // earlier tile in the map.
        tiles.insert(element->name(), tile);
    }
    // Taken before the move, which leaves the unique pointer empty. The list then owns the
    // controller and keeps this pointer valid for the callers.
    KIGroupSortSelectorController* selector = controller.get();
    galleryControllers().push_back(std::move(controller));
    return selector;
}

QWidget* sortSelectorGroupsPage()
{
    QMap<QString, KIGroupElementSortView*> tiles;
    return sortSelector(tiles)->view();
}

// "Lift" dragged down over "Gamma": the two exchanged, Gamma half-way up to Lift's old slot.
QWidget* sortSelectorDraggingPage()
{
    // The stopped clock must be in place before the tiles exist, so that their glides are timed by
    // it. The view is not there yet, hence no parent at first; once it is the parent, deleting the
    // view restores the previous clock.
    auto* holder = new KIGalleryClockHolder(nullptr);
    QMap<QString, KIGroupElementSortView*> tiles;
    KIGroupSortSelectorController* selector = sortSelector(tiles);
    holder->setParent(selector->view());
    KIGroupElementSortView* lift = tiles.value(QStringLiteral("Lift"));
    const float y = float(tiles.value(QStringLiteral("Gamma"))->frame().y() + 5);
    // The selector is told of the drag first and reorders the elements; the dragged tile itself is
    // then put at the same y by hand.
    selector->elementViewDragsToPosY(lift, y);
    lift->setFrameOrigin(QPointF(lift->frame().x(), y));
    // Time moves only here, from 0 to 0.125 s. As this clock runs no callbacks, each tile has to
    // be asked to place its widget for the new time.
    holder->mClock.mNow += 0.125;
    for (KIGroupElementSortView* tile : tiles)
        tile->placeWidget();
    return selector->view();
}

} // namespace

// The builders are passed as functions, so registering creates no widgets.
void kiRegisterPanesAndGroupsGalleryPages(KPGallery& gallery)
{
    // 120 for the reports pane plus 36 for the toolbar makes a page 156 high.
    gallery.addPage({QStringLiteral("kit.preferences.panes"), QSize(510, 120 + kGalleryToolbarHeight),
                     QStringLiteral("a preferences window with two visible items, the second selected"), preferencesPage});
    gallery.addPage({QStringLiteral("kit.action-buttons"), QSize(300, 60),
                     QStringLiteral("action-target buttons: one disabled by its invalid target, one enabled"),
                     actionButtonsPage});
    gallery.addPage({QStringLiteral("kit.sort-selector.groups"), QSize(60, 300),
                     QStringLiteral("the sort selector with groups of two, one and two coloured tiles"),
                     sortSelectorGroupsPage});
    gallery.addPage({QStringLiteral("kit.sort-selector.dragging"), QSize(60, 300),
                     QStringLiteral("a tile dragged over its neighbour, the clock stopped mid-glide"),
                     sortSelectorDraggingPage});
}
