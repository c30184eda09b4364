/*
 * Shows panels in the slots of a rack and moves their views when the group controller's
 * arrangement changes. A panel travels inside a group element, which carries its controller and,
 * once shown, its view. Both observations call updatePanelViews(), which sends out panels that
 * lost their element, brings in new views and then repositions them all. Moves go through
 * runMove(), which keeps one running animation per view in mMoves. A second controller shows
 * panels as tabs and keeps its panels, observations and chooser rows in the same order, so that
 * one position serves all three.
 */
#include "ui/colour/KIRackViewController.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPLayouts.h"
#include "ui/colour/KIColourCell.h"
#include "ui/kit/KITabView.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QTabBar>

namespace {

const QString kRackPanelControllerKey = QStringLiteral("panelViewController");
const QString kRackPanelViewKey = QStringLiteral("panelView");
const QString kRackHasSortControlsKey = QStringLiteral("hasSortControls");
// Widget properties: the y-up frame where a view belongs, which can differ from where it stands
// during a move; its depth, 1 for active and 5 otherwise; and the address of the controller
// already watching for its destruction.
const char* const kRackFrameProperty = "kiRackFrame";
const char* const kRackDepthProperty = "kiRackDepth";
const char* const kRackWatchedProperty = "kiRackWatched";
constexpr double kRackSortStripWidth = 60;

KIRackPanelViewControllerRef rackPanelOfElement(const KIGroupElement& element)
{
    return kpObjectFromValue<KIRackPanelViewController>(element.representedObjectForKey(kRackPanelControllerKey));
}

} // namespace

// The rack's layout: the sort strip's area on the left and the slots beside it, three rows high.
QWidget* kiBuildRackLayout(KPResponder& owner)
{
    auto* rack = dynamic_cast<KIRackViewController*>(&owner);
    if (!rack)
        return nullptr;
    auto* view = new KIRackBackgroundView;
    view->resize(int(kRackSortStripWidth + 420), int(3 * KIRackViewController::kSlotHeight));
    // The layout fills in the controller's own pointers. The widgets are children of the view and
    // are deleted with it.
    rack->mSortTargetView = new QWidget(view);
    rack->mSortTargetView->setGeometry(0, 0, int(kRackSortStripWidth), view->height());
    rack->mSlotTargetView = new QWidget(view);
    rack->mSlotTargetView->setGeometry(int(kRackSortStripWidth), 0, view->width() - int(kRackSortStripWidth), view->height());
    return view;
}

// The tabbed slot's layout: the chooser column on the left (with its sample row) and the tabs.
QWidget* kiBuildRackSlotLayout(KPResponder& owner)
{
    auto* slot = dynamic_cast<KIRackSlotViewController*>(&owner);
    if (!slot)
        return nullptr;
    auto* view = new QWidget;
    view->resize(480, int(KIRackViewController::kSlotHeight));
    slot->mChooserView = new QWidget(view);
    slot->mChooserView->setGeometry(0, 0, 100, view->height());
    slot->mButtons = new QButtonGroup(slot->mChooserView);
    // The checks show which panels are enabled, and several can be enabled at once, so the group
    // must not be exclusive.
    slot->mButtons->setExclusive(false);
    // With the view as context, the connection ends when the view is destroyed.
    QObject::connect(slot->mButtons, &QButtonGroup::idClicked, view, [slot](int row) { slot->selectRow(row); });
    // addRow() uses both the chooser view and the button group, so they must exist by now.
    // awakeFromNib() removes this row again.
    slot->addRow(QStringLiteral("Sample"));
    slot->mTabView = new KITabView(view);
    // The chooser's rows select the tabs, so the tab bar itself is hidden.
    slot->mTabView->tabBar()->hide();
    return view;
}

namespace {
const KPLayoutRegistration kRackLayout("KIRackView", kiBuildRackLayout);
const KPLayoutRegistration kRackSlotLayout("KIRackSlotView", kiBuildRackSlotLayout);
} // namespace

KIRackViewController::KIRackViewController(quint64 numberOfSlots, bool showingSortControll)
    : mGroupController(std::make_shared<KIGroupController>())
{
    // The layout must run first, because the code below uses the target views it creates.
    loadView();
    // The groups are added before the observation starts, so filling the rack causes no updates.
    for (quint64 i = 0; i < numberOfSlots; ++i)
        mGroupController->addGroup(KIGroup::group());
    mElementsObservation = kpObserve(mGroupController.get(), KIArrangedElementsKey, 0,
                                     [this](const QString&, KPObject*, const KPKeyValueChange&) { updatePanelViews(); });
    mShowsSortController = showingSortControll;
    if (showingSortControll) {
        mSortController = std::make_unique<KIGroupSortSelectorController>(mGroupController);
        if (QWidget* strip = mSortController->view(); strip && mSortTargetView) {
            strip->setParent(mSortTargetView);
            strip->setGeometry(mSortTargetView->rect());
            // setParent() hides a widget, so it has to be shown again.
            strip->show();
        }
        mSortController->setEnabled(mHasSortControls);
    } else if (mSlotTargetView && view()) {
        // Without the sort strip, the slots take over the full width of the view.
        if (mSortTargetView)
            mSortTargetView->hide();
        mSlotTargetView->setGeometry(view()->rect());
    }
    mSlotOrderObservation = KPNotificationObservation(KIGroupSortSelectorSlotOrderHasChangedNotification, nullptr,
                                                      [this](const KPNotification&) { updatePanelViews(); });
}

KIRackViewController::~KIRackViewController()
{
    // The observations go first, so that no change can call updatePanelViews() while the
    // controller is being taken apart.
    mSlotOrderObservation.reset();
    mElementsObservation.reset();
    // The moves are copied and the map emptied before stopping, and each loses its delegate and
    // observer first. Otherwise stop() could call back into this controller.
    const auto moves = mMoves;
    mMoves.clear();
    for (const KPAnimation::Ref& move : moves) {
        move->setDelegate(nullptr);
        move->setObserver(nullptr);
        move->stop();
    }
    mSortController.reset();
}

qint64 KIRackViewController::numberOfSlots() const
{
    return mGroupController->groups().size();
}

QString KIRackViewController::elementNameForIdentifier(const QString& identifier)
{
    // Takes up to five characters from position 3: "abcdefghij" gives "defgh". An identifier of
    // three characters or fewer gives an empty name.
    return identifier.mid(3, 5);
}

void KIRackViewController::addPanelViewController(const KIRackPanelViewControllerRef& panel, qint64 slotIndex, bool)
{
    // Valid indices run from 0 to numberOfSlots() - 1, so a rack of three refuses 3. A bad index
    // is logged even if the panel is null, since this check comes first.
    if (slotIndex < 0 || slotIndex >= numberOfSlots()) {
        kiLogControlFailure(QStringLiteral("index >= [self numberOfSlots] in addPanelViewController"), className(),
                            QStringLiteral("-[KIRackViewController addPanelViewController:toSlotAtIndex:orderBack:]"), this);
        return;
    }
    if (!panel)
        return;
    const KIGroupElementRef element = KIGroupElement::element(elementNameForIdentifier(panel->identifier()), panel->color());
    // This link lets updatePanelViews() get from an element back to its panel.
    element->setRepresentedObject(kpObjectValue(panel), kRackPanelControllerKey);
    // Listed first, so that the announcement of the insertion finds the panel.
    mPanelControllers.append(panel);
    mGroupController->insertElement(element, mGroupController->groups().at(slotIndex), -1);
}

void KIRackViewController::resetAllSlots()
{
    for (const KIGroupRef& group : mGroupController->groups()) {
        const QList<KIGroupElementRef> elements = group->elements();
        if (!elements.isEmpty())
            mGroupController->removeElements(elements);
    }
    // Cleared last, because the updates set off by the removals look through this list to find the
    // panels whose views must leave.
    mPanelControllers.clear();
}

QRectF KIRackViewController::rectForRow(quint64 row) const
{
    const QSizeF size = mSlotTargetView ? QSizeF(mSlotTargetView->size()) : QSizeF();
    // Row 0 is the top one, with y pointing up: in an area three slots high it starts at 2 *
    // kSlotHeight and row 2 starts at 0. Rows beyond the last get a negative y.
    return QRectF(0, size.height() - double(row + 1) * kSlotHeight, size.width(), kSlotHeight);
}

QWidget* KIRackViewController::panelViewOfElement(const KIGroupElement& element)
{
    // The element holds a plain pointer and does not own the view.
    return qobject_cast<QWidget*>(element.representedObjectForKey(kRackPanelViewKey).value<QObject*>());
}

void KIRackViewController::updatePanelViews()
{
    // Only the width and x of this row's rectangle are used; both places below replace its y with
    // moveTop().
    const quint64 outsideRow = quint64(numberOfSlots()) + 1;
    const QList<KIGroupElementRef> elements = mGroupController->arrangedElements();
    for (const KIRackPanelViewControllerRef& panel : mPanelControllers) {
        const bool represented = std::any_of(elements.cbegin(), elements.cend(), [&](const KIGroupElementRef& element) {
            return rackPanelOfElement(*element) == panel;
        });
        // A panel already on its way out is not sent off a second time by a later update.
        if (represented || mPanelControllersToRemove.contains(panel))
            continue;
        mPanelControllersToRemove.append(panel);
        QRectF out = rectForRow(outsideRow);
        // In y-up coordinates moveTop() sets the lower edge, so the view leaves upwards, to just
        // above three rows.
        out.moveTop(3 * kSlotHeight);
        if (panel->isViewLoaded())
            animateView(panel->view(), out);
    }
    for (const KIGroupElementRef& element : elements) {
        // Elements that already have a view need no entrance; repositionPanelViews() moves them.
        if (panelViewOfElement(*element))
            continue;
        const KIRackPanelViewControllerRef panel = rackPanelOfElement(*element);
        QWidget* panelView = panel ? panel->view() : nullptr;
        if (!panelView)
            continue;
        // A panel that comes back while its removal is pending must leave that list again.
        mPanelControllersToRemove.removeAll(panel);
        element->setRepresentedObject(QVariant::fromValue<QObject*>(panelView), kRackPanelViewKey);
        // The parent is set before the placing below, because showAtOrigin() converts y with the
        // parent's height. It also hides the view, hence the show() at the end.
        panelView->setParent(mSlotTargetView);
        QRectF in = rectForRow(outsideRow);
        // New views start far below the rows, and the repositioning that follows slides them up
        // into their slots.
        in.moveTop(-3 * kSlotHeight);
        setFrameOfView(panelView, in);
        showAtOrigin(panelView, in.topLeft());
        panelView->show();
    }
    repositionPanelViews();
}

void KIRackViewController::repositionPanelViews()
{
    QList<QWidget*> raised;
    const QList<KIGroupRef>& groups = mGroupController->groups();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        for (const KIGroupElementRef& element : groups[i]->elements()) {
            QWidget* panelView = panelViewOfElement(*element);
            if (!panelView)
                continue;
            panelView->setProperty(kRackDepthProperty, element->isActive() ? 1 : 5);
            if (element->isActive())
                raised.append(panelView);
            // Elements of the same group share one rectangle, so their views lie on top of each
            // other; raising the active ones below decides which is seen.
            animateView(panelView, rectForRow(quint64(i)));
        }
    }
    for (QWidget* panelView : raised)
        panelView->raise();
}

void KIRackViewController::setFrameOfView(QWidget* view, const QRectF& frame)
{
    // Records where the view belongs and resizes it, but does not move it. This is what lets a
    // view be in flight while its frame already names the destination.
    view->setProperty(kRackFrameProperty, frame);
    view->resize(frame.size().toSize());
}

QRectF KIRackViewController::frameOfView(const QWidget* view)
{
    const QVariant frame = view ? view->property(kRackFrameProperty) : QVariant();
    if (frame.isValid())
        return frame.toRectF();
    if (!view)
        return {};
    // A view never given a frame reports the place where it stands.
    const QPointF origin = presentedOrigin(view);
    return QRectF(origin, QSizeF(view->size()));
}

QPointF KIRackViewController::presentedOrigin(const QWidget* view)
{
    const double parentHeight = view->parentWidget() ? view->parentWidget()->height() : view->height();
    // Turns Qt's upper-left origin into a y-up lower-left one: a view 170 high at y 0 in a parent
    // 510 high has origin y 340. A view without a parent is measured against its own height.
    return QPointF(view->x(), parentHeight - view->y() - view->height());
}

void KIRackViewController::showAtOrigin(QWidget* view, const QPointF& origin)
{
    const double parentHeight = view->parentWidget() ? view->parentWidget()->height() : view->height();
    // The inverse of presentedOrigin(), rounded to whole pixels. It uses the current height, so
    // any resize must come before it.
    view->move(int(std::lround(origin.x())), int(std::lround(parentHeight - origin.y() - view->height())));
}

int KIRackViewController::depthOfView(const QWidget* view)
{
    return view ? view->property(kRackDepthProperty).toInt() : 0;
}

KPAnimation::Ref KIRackViewController::animationForView(const QWidget* view) const
{
    return mMoves.value(view);
}

void KIRackViewController::animateView(QWidget* view, const QRectF& frame)
{
    if (!view)
        return;
    // The position, the running state and the size difference are all read before setFrameOfView()
    // overwrites the frame and resizes the widget.
    const QPointF from = presentedOrigin(view);
    const bool moving = mMoves.contains(view);
    const bool resized = frameOfView(view).size() != frame.size();
    setFrameOfView(view, frame);
    // Resizing keeps the upper-left corner, so the lower-left one shifts with the height. This
    // puts it back, so that the move starts without a jump.
    if (resized)
        showAtOrigin(view, from);
    // A view already standing where it belongs does not move: no animation, no layout pass.
    if (!moving && from == frame.topLeft())
        return;
    // A temporary animation supplies the default duration.
    runMove(view, from, frame.topLeft(), KPAnimation().duration(), this);
}

void KIRackViewController::runMove(QWidget* view, const QPointF& from, const QPointF& to, double duration,
                                   KPAnimationDelegate* delegate)
{
    // A view has at most one move. The old observer is taken off before stop(), so that it can
    // neither place the view nor touch the map entry.
    if (const KPAnimation::Ref running = mMoves.take(view)) {
        running->setObserver(nullptr);
        running->stop();
    }
    const KPAnimation::Ref move = KPAnimation::animationWithKeyPath(QStringLiteral("position"));
    move->setFromValue(from);
    move->setToValue(to);
    move->setDuration(duration);
    move->setDelegate(delegate);
    // A view that was never placed keeps the frame it has; the move ends there, as a layer's
    // animation ends at the layer's own position.
    if (!view->property(kRackFrameProperty).isValid())
        setFrameOfView(view, frameOfView(view));
    // The view may be deleted during the move; the guard then becomes null and the observer leaves
    // it alone.
    QPointer<QWidget> guard(view);
    // Kept as a plain pointer for the comparison below. A shared reference captured in the
    // animation's own observer would keep the animation alive through itself.
    KPAnimation* raw = move.get();
    // The point in flight from the progress directly: the same linear path as the animation's
    // presentation value, without a variant per frame.
    move->setObserver([this, guard, raw, from, to](KPAnimation& animation, bool ended) {
        // In flight, y from 0 to 340 at progress 0.25 gives 85. At the end the view goes to its
        // recorded frame, whatever the move's own end point was.
        if (guard)
            showAtOrigin(guard, ended ? frameOfView(guard).topLeft() : from + (to - from) * animation.progress());
        // The entry is removed only if it still holds this animation, so that the end of an old
        // move cannot drop a newer one.
        if (ended && mMoves.value(guard.data()).get() == raw)
            mMoves.remove(guard.data());
    });
    // Entered before start(), so that the observer finds it however soon the move ends.
    mMoves.insert(view, move);
    // One connection per view is enough, however often it moves. The stored address differs in
    // another rack, which then connects for itself. mMoveContext ends the connection together with
    // this controller.
    if (view->property(kRackWatchedProperty).value<quintptr>() != quintptr(this)) {
        view->setProperty(kRackWatchedProperty, QVariant::fromValue(quintptr(this)));
        QObject::connect(view, &QObject::destroyed, &mMoveContext, [this, view] { mMoves.remove(view); });
    }
    // Puts the view at the start before the first step of the animation.
    showAtOrigin(view, from);
    move->start();
}

void KIRackViewController::animateSlotIn(QWidget* view)
{
    const QPointF origin = frameOfView(view).topLeft();
    const double n = double(numberOfSlots());
    // Starts 1.36 slot heights per slot above the view's place, 4.08 for three slots, and comes
    // down in 1.6 times the default duration. With no delegate, its end does not touch the list of
    // panels to remove.
    runMove(view, origin + QPointF(0, kSlotHeight * 0.8 * 1.7 * n), origin, KPAnimation().duration() * 2 * 0.8, nullptr);
}

void KIRackViewController::animateSlotAway(QWidget* view)
{
    const QPointF origin = frameOfView(view).topLeft();
    const double n = double(numberOfSlots());
    // Travels down 1.7 slot heights per slot, 5.1 for three. The recorded frame stays as it was.
    runMove(view, origin, origin - QPointF(0, kSlotHeight * 1.7 * n), KPAnimation().duration() * 2, this);
}

void KIRackViewController::animatePanelView(QWidget* panelView, QWidget* fromSlotView, QWidget* toSlotView)
{
    if (!panelView || !fromSlotView || !toSlotView)
        return;
    // The slots' frames are used as coordinates in the slot area, so the panel must be its child
    // for them to fit.
    if (mSlotTargetView && panelView->parentWidget() != mSlotTargetView)
        panelView->setParent(mSlotTargetView);
    panelView->show();
    runMove(panelView, frameOfView(fromSlotView).topLeft(), frameOfView(toSlotView).topLeft(), 1.2, this);
}

void KIRackViewController::animationDidStop(KPAnimation&, bool finished)
{
    // Only a move that ran to its end shortens the list; an interrupted one leaves it alone.
    if (finished && !mPanelControllersToRemove.isEmpty())
        mPanelControllersToRemove.removeFirst();
}

void KIRackViewController::setHasSortControls(bool hasSortControls)
{
    changeValueForKey(kRackHasSortControlsKey, [&] { mHasSortControls = hasSortControls; });
    // There is no sort controller when the rack was built without the sort strip; the flag is then
    // only stored and announced.
    if (mSortController)
        mSortController->setEnabled(hasSortControls);
}

QVariant KIRackViewController::valueForKey(const QString& key) const
{
    if (key == kRackHasSortControlsKey)
        return mHasSortControls;
    return KPViewController::valueForKey(key);
}

KIRackSlotViewController::KIRackSlotViewController()
{
    loadView();
}

KIRackSlotViewController::~KIRackSlotViewController()
{
    // Dropped first, so that a change of "enabled" cannot reach a controller that is being
    // destroyed.
    mEnabledObservations.clear();
}

void KIRackSlotViewController::viewDidLoad()
{
    awakeFromNib();
}

void KIRackSlotViewController::awakeFromNib()
{
    if (mButtons) {
        // Removes the layout's sample row, so that the first panel's row gets id 0. This must
        // happen before panels are added, or it would delete the first panel's row.
        if (QAbstractButton* sample = mButtons->button(0)) {
            mButtons->removeButton(sample);
            delete sample;
        }
    }
    updateVisibility();
}

QList<QAbstractButton*> KIRackSlotViewController::buttonMatrix() const
{
    QList<QAbstractButton*> rows;
    if (!mButtons)
        return rows;
    // Walks the ids from 0 and stops at the first gap, so the ids must stay consecutive; later
    // rows would otherwise be missed.
    for (int i = 0; QAbstractButton* button = mButtons->button(i); ++i)
        rows.append(button);
    return rows;
}

QAbstractButton* KIRackSlotViewController::addRow(const QString& title)
{
    auto* button = new QPushButton(title, mChooserView);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The next free id equals the number of rows present.
    mButtons->addButton(button, int(buttonMatrix().size()));
    button->show();
    layOutRows();
    return button;
}

void KIRackSlotViewController::layOutRows()
{
    const QList<QAbstractButton*> rows = buttonMatrix();
    // Rows are 22 high at a pitch of 24, which leaves a gap of 2: row 2 starts at y 52.
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i]->setGeometry(4, 4 + int(i) * 24, mChooserView->width() - 8, 22);
}

void KIRackSlotViewController::addPanelViewController(const KIRackPanelViewControllerRef& panel)
{
    if (!panel || !mTabView || !mButtons)
        return;
    // The panel, its observation and its row are each appended, which keeps their positions equal.
    mPanels.append(panel);
    mEnabledObservations.push_back(
        kpObserve(panel.get(), QStringLiteral("enabled"), 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { updateEnablement(); }));
    QWidget* page = new QWidget;
    // removePanelViewController() finds the page again by this name.
    page->setObjectName(panel->identifier());
    if (QWidget* panelView = panel->view()) {
        panelView->setParent(page);
        panelView->setGeometry(page->rect());
        panelView->show();
    }
    const int index = mTabView->addTab(page, panel->title());
    mTabView->setCurrentIndex(index);
    // The page may get its size only once it is in the tab view, so the panel's view is fitted a
    // second time.
    if (QWidget* panelView = panel->view())
        panelView->setGeometry(QRect(QPoint(0, 0), page->size()));
    addRow(panel->title());
    // Comes after addRow(), since the new row must exist before it can show the panel's state.
    updateEnablement();
}

void KIRackSlotViewController::removePanelViewController(const KIRackPanelViewControllerRef& panel)
{
    // A panel that was never added, or a null one, is ignored here.
    const qsizetype position = mPanels.indexOf(panel);
    if (position < 0)
        return;
    mEnabledObservations.erase(mEnabledObservations.begin() + position);
    for (int i = 0; i < mTabView->count(); ++i) {
        if (mTabView->widget(i)->objectName() == panel->identifier()) {
            QWidget* page = mTabView->widget(i);
            mTabView->removeTab(i);
            // Deleting the page would delete its children too, so the panel's view is detached
            // first.
            if (QWidget* panelView = panel->view(); panelView && panelView->parentWidget() == page)
                panelView->setParent(nullptr);
            delete page;
            break;
        }
    }
    // The rows after the removed one move up a place.
    QList<QAbstractButton*> rows = buttonMatrix();
    // Each row leaves the group and the remaining ones get new ids from 0. Removing row 1 of three
    // turns the old row 2 into row 1, which closes the gap that would stop buttonMatrix().
    for (QAbstractButton* row : rows)
        mButtons->removeButton(row);
    delete rows.takeAt(position);
    for (qsizetype i = 0; i < rows.size(); ++i)
        mButtons->addButton(rows[i], int(i));
    layOutRows();
    mPanels.removeAt(position);
    updateEnablement();
}

void KIRackSlotViewController::updateEnablement()
{
    const QList<QAbstractButton*> rows = buttonMatrix();
    // Checks both counts, because during an addition the panel is listed before its row exists.
    // setChecked() does not emit idClicked, so this cannot call selectRow() again.
    for (qsizetype i = 0; i < mPanels.size() && i < rows.size(); ++i)
        rows[i]->setChecked(mPanels[i]->isEnabled());
}

void KIRackSlotViewController::updateVisibility()
{
    QWidget* own = isViewLoaded() ? view() : nullptr;
    // Nothing can be arranged until the layout has created these widgets.
    if (!own || !mTabView || !mChooserView)
        return;
    if (!mShowPanelChooser) {
        mChooserView->hide();
        mTabView->setGeometry(0, 0, own->width(), own->height());
    } else {
        mChooserView->show();
        mTabView->setGeometry(mChooserView->width(), 0, own->width(), own->height());
    }
}

void KIRackSlotViewController::setShowPanelChooser(bool show)
{
    changeValueForKey(QStringLiteral("showPanelChooser"), [&] { mShowPanelChooser = show; });
    updateVisibility();
}

void KIRackSlotViewController::selectRow(int row)
{
    // The row number serves as the tab's index, since pages and rows are added in the same order.
    if (mTabView)
        mTabView->selectTabViewItem(row);
    // A click chooses a tab; the rows' states keep showing the panels' enablement.
    updateEnablement();
}

KIRackPanelViewControllerRef KIRackSlotViewController::panelControllerForIdentifier(const QString& identifier) const
{
    // The first match wins if two panels share an identifier; the result is null if none has it.
    for (const KIRackPanelViewControllerRef& panel : mPanels)
        if (panel->identifier() == identifier)
            return panel;
    return nullptr;
}

QVariant KIRackSlotViewController::valueForKey(const QString& key) const
{
    // The same text as the key announced by setShowPanelChooser(); the two must stay equal.
    if (key == QStringLiteral("showPanelChooser"))
        return mShowPanelChooser;
    if (key == QStringLiteral("allowDraggingPanels"))
        return mAllowDraggingPanels;
    return KPViewController::valueForKey(key);
}
