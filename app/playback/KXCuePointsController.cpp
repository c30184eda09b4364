/*
 * Keeps a list of the current clip's cue points in step with the selection and with the clip, and
 * lets the user add, name, remove, close and jump to them. A change of the current version leads
 * to the clip, whose cue points are copied into an array controller that a table shows and edits.
 * Edits run in a transaction of the clip's or point's context, and the list is reloaded after a
 * change to the set of points. Adding and removing with undo only attach a point to its clip or
 * detach it; a small object shared by the undo steps deletes detached points once no step can
 * bring them back. Jumps read the playhead from the player and send it a new position.
 */
#include "app/playback/KXCuePointsController.h"

#include "app/browser/KXMainBrowserViewController.h"
#include "app/playback/KXPlaybackViewController.h"
#include "app/shell/KXAppLog.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "datastore/KDManagedObject.h"
#include "datastore/KDManagedObjectContext.h"
#include "logging/KULogger.h"
#include "model/KXCuePoint.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUndoManager.h"
#include "platform/rendering/KRTimeline.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPArrayModel.h"
#include "platform/ui/KPResponder.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace {

const QString kxAddCuePointActionName = QStringLiteral("Add Cue Point");
const QString kxRemoveCuePointActionName = QStringLiteral("Remove Cue Point");
const QString kxFramePositionKey = QStringLiteral("framePosition");

// These numbers are positions in the column list handed to KPArrayModel in the constructor below,
// so the two must change together.
constexpr int kxNameColumn = 0;
constexpr int kxTimecodeColumn = 1;
constexpr int kxGotoColumn = 2;

// The cue point list over the controller's array: names edited in a transaction of the cue
// point's context, the timecode through the transformer, the jump button's image.
class KXCuePointsTableModel : public KPArrayModel
{
public:
    KXCuePointsTableModel(KPArrayController& list, QObject* parent)
        : KPArrayModel(list,
                       {{QStringLiteral("Name"), QStringLiteral("name")},
                        {QStringLiteral("Timecode"), QStringLiteral("framePosition")},
                        {QString(), QStringLiteral("framePosition")}},
                       parent)
    {
    }
    // The row whose jump button is held down, or -1 for none. The table's pressed and clicked
    // handlers set it and ask for a repaint; data() only picks the image from it.
    int pressedRow = -1;

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const QVariant point = controller().arrangedObjects().value(index.row());
        if (index.column() == kxTimecodeColumn && (role == Qt::DisplayRole || role == Qt::ForegroundRole)) {
            (void)KPArrayModel::data(index, Qt::DisplayRole); // follows the row's changes
            // The whole cue point goes to the transformer, not just its frame, because the
            // timecode depends on the clip the point belongs to.
            const auto text = KPValueTransformer::valueTransformerForName(KXCuePointTimecodeTransformer::name)
                                  ->transformedValue(point)
                                  .value<KPAttributedString>();
            if (role == Qt::DisplayRole)
                return text.string();
            const std::optional<KPColor> color = text.attributesAt(0).foregroundColor;
            // A text without a colour, such as a plain frame number, gives an invalid value here,
            // and the view falls back to its palette's text colour.
            return color ? QVariant(QColor::fromRgbF(color->red, color->green, color->blue, color->alpha)) : QVariant();
        }
        if (index.column() == kxGotoColumn) {
            if (role == Qt::DecorationRole)
                return QIcon(index.row() == pressedRow ? QStringLiteral(":/shell/images/GotoButton_alt.png")
                                                       : QStringLiteral(":/shell/images/GotoButton.png"));
            if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
                return QStringLiteral("Go to cue point");
            return {};
        }
        return KPArrayModel::data(index, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags flags = KPArrayModel::flags(index);
        return index.column() == kxNameColumn ? flags | Qt::ItemIsEditable : flags;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const KXCuePointRef point = kpObjectFromValue<KXCuePoint>(controller().arrangedObjects().value(index.row()));
        // Only the name can be written. The timecode and button columns share the frame position
        // key, so an edit let through there would move the point.
        if (!point || index.column() != kxNameColumn || role != Qt::EditRole)
            return false;
        bool done = false;
        // The base class writes the name inside the transaction, and its result is carried out
        // through "done" because the block itself returns nothing.
        KXXandorackActionTarget::writeInTransaction(point->managedObjectContext(),
                                                    [&] { done = KPArrayModel::setData(index, value, role); });
        return done;
    }
};

// A point without a position counts as frame 0. The type matches the playhead's, so the two can be
// compared directly.
std::uint32_t kxPosition(const KXCuePointRef& point)
{
    return std::uint32_t(point->framePosition().value_or(0));
}

} // namespace

// Cue points detached from their clip by an action that undo can revert. The undo and redo
// steps of the action share it; when the last of them is dropped, the points still detached
// can never come back and are deleted from the store.
struct KXCuePointsController::Detached
{
    // Weak, so that this record alone doesn't keep a point alive; a point that is already gone is
    // skipped in the destructor.
    QList<std::weak_ptr<KXCuePoint>> points;
    ~Detached()
    {
        QList<KXCuePointRef> orphans;
        for (const std::weak_ptr<KXCuePoint>& weak : points) {
            const KXCuePointRef point = weak.lock();
            // A point that has a clip again was reattached by an undo or redo and must stay. Take
            // an added point: after undo it has no clip, and when the redo step is dropped this
            // deletes it; had the user redone the add, it would have its clip and be kept.
            if (point && !point->isDeleted() && !point->videoClip() && point->managedObjectContext())
                orphans.append(point);
        }
        if (orphans.isEmpty())
            return;
        // One context serves all orphans, since the points of one action come from one clip.
        KDManagedObjectContext* context = orphans.first()->managedObjectContext();
        KXXandorackActionTarget::writeInTransaction(context, [&] {
            for (const KXCuePointRef& point : orphans)
                context->deleteObject(point);
        });
    }
};

KXCuePointsController::KXCuePointsController() : mList(std::make_shared<KPArrayController>())
{
    // Ascending by frame, so the list reads in the order of playback.
    mList->setSortDescriptors({KPSortDescriptor(kxFramePositionKey, true)});
}

KXCuePointsController::~KXCuePointsController() = default;

KXCuePointsController& KXCuePointsController::sharedController()
{
    // The setup and the observations below have no locking and rely on being used from the main
    // thread.
    Q_ASSERT(KPMainThread::isMainThread());
    // Runs once, on first use. The transformer is registered before the controller exists, because
    // the table looks it up by name for each timecode it draws. The instance is held by a pointer
    // that is not deleted, so it lives until the process ends.
    static auto* instance = [] {
        KPValueTransformer::setValueTransformerForName(std::make_shared<KXCuePointTimecodeTransformer>(),
                                                       KXCuePointTimecodeTransformer::name);
        return new std::shared_ptr<KXCuePointsController>(std::make_shared<KXCuePointsController>());
    }();
    KXCuePointsController& shared = **instance;
    // Repeated on each access because there may have been no selection controller the first time;
    // once observing, the call returns at once.
    shared.observeSelection();
    return shared;
}

void KXCuePointsController::setSelectionController(std::shared_ptr<KXSelectionController> selection)
{
    mSelection = std::move(selection);
    // Clearing the flag makes observeSelection start again with the new controller, and the new
    // observation replaces the old one.
    mObservingSelection = false;
    observeSelection();
}

void KXCuePointsController::setPlayerProvider(std::function<KXPlaybackViewProtocol*()> provider)
{
    mPlayerProvider = std::move(provider);
}

void KXCuePointsController::setUserInfoShower(std::function<void()> shower)
{
    mUserInfoShower = std::move(shower);
}

void KXCuePointsController::setUndoManager(std::shared_ptr<KPUndoManager> manager)
{
    mUndo = std::move(manager);
}

KPUndoManager& KXCuePointsController::undoManager() const
{
    // Without a manager of its own the controller uses the shared one, so its steps join the rest
    // of the application's undo history.
    return mUndo ? *mUndo : *KDUndoManager::sharedManager();
}

// A provider may return null, so callers check the result before using it.
KXPlaybackViewProtocol* KXCuePointsController::player() const
{
    return mPlayerProvider ? mPlayerProvider() : &KXPlaybackViewController::sharedController();
}

void KXCuePointsController::observeSelection()
{
    if (mObservingSelection)
        return;
    const std::shared_ptr<KXSelectionController> selection =
        mSelection ? mSelection : KXSelectionController::sharedController();
    // The flag stays false here, so a later call tries again.
    if (!selection) {
        mVersionObservation = {};
        return;
    }
    mObservingSelection = true;
    // The Initial option reports the current version right away, so the list is filled without
    // waiting for the first change.
    mVersionObservation = kpObserve(selection.get(), QStringLiteral("currentVideoVersion"), KPKeyValueObservingOptionInitial,
                                    [this](const QString&, KPObject*, const KPKeyValueChange&) { followCurrentClip(); });
}

void KXCuePointsController::followCurrentClip()
{
    const KXVideoClipRef clip = currentClip();
    // Moving between versions of one clip keeps the observation; only another clip needs a new
    // one. With no clip, the old observation is replaced by an empty one.
    if (clip != mObservedClip) {
        mObservedClip = clip;
        mCuePointsObservation =
            clip ? kpObserve(clip.get(), QStringLiteral("cuePoints"), {},
                             [this](const QString&, KPObject*, const KPKeyValueChange&) { reloadCuePoints(); })
                 : KPKeyValueObservation();
    }
    reloadCuePoints();
}

KXVideoVersionRef KXCuePointsController::currentVersion() const
{
    const std::shared_ptr<KXSelectionController> selection =
        mSelection ? mSelection : KXSelectionController::sharedController();
    return selection ? selection->currentVideoVersion() : nullptr;
}

KXVideoClipRef KXCuePointsController::currentClip() const
{
    const KXVideoVersionRef version = currentVersion();
    return version ? version->videoClip() : nullptr;
}

std::shared_ptr<KPArrayController> KXCuePointsController::cuePointsArrayController()
{
    reloadCuePoints();
    return mList;
}

void KXCuePointsController::reloadCuePoints()
{
    QVariantList content;
    if (const KXVideoClipRef clip = currentClip()) {
        for (const KXCuePointRef& point : clip->cuePoints())
            content.append(kpObjectValue(point));
    }
    // Almost every method here reloads first, so an unchanged list has to cost nothing and must
    // not disturb the table or an open name editor.
    if (content == mList->content())
        return;
    const QVariantList selected = mList->selectedObjects();
    mList->setContent(content);
    // The selection is restored by object and not by row, since a new or removed point shifts the
    // rows.
    mList->setSelectedObjects(selected);
}

// Works from the arranged objects, so points hidden by a filter are left out. The sort is done
// again by frame whatever order the list has, and points on the same frame keep their list order.
QList<KXCuePointRef> KXCuePointsController::sortedCuePoints()
{
    reloadCuePoints();
    QList<KXCuePointRef> points;
    for (const QVariant& value : mList->arrangedObjects()) {
        if (KXCuePointRef point = kpObjectFromValue<KXCuePoint>(value))
            points.append(point);
    }
    std::stable_sort(points.begin(), points.end(),
                     [](const KXCuePointRef& a, const KXCuePointRef& b) { return kxPosition(a) < kxPosition(b); });
    return points;
}

std::uint32_t KXCuePointsController::currentFrameIndex() const
{
    KXPlaybackViewProtocol* shown = player();
    const std::shared_ptr<KRTimeline> line = shown ? shown->timeline() : nullptr;
    // Without a player or a timeline the playhead counts as frame 0, so a point added then lands
    // at the start of the clip.
    return line ? std::uint32_t(line->itemRelativePlayhead()) : 0;
}

KXCuePointRef KXCuePointsController::nextCuePoint()
{
    const QList<KXCuePointRef> points = sortedCuePoints();
    const std::uint32_t frame = currentFrameIndex();
    for (const KXCuePointRef& point : points) {
        // Strictly after the playhead, so repeated jumps move on instead of staying put. With
        // points at 10, 50 and 90, frame 50 gives 90, while frame 90 finds nothing later and wraps
        // to 10.
        if (kxPosition(point) > frame)
            return point;
    }
    return points.isEmpty() ? nullptr : points.first();
}

KXCuePointRef KXCuePointsController::previousCuePoint()
{
    const QList<KXCuePointRef> points = sortedCuePoints();
    const std::uint32_t frame = currentFrameIndex();
    KXCuePointRef previous;
    for (const KXCuePointRef& point : points) {
        // The list ascends, so the last match is the nearest point at or before the playhead. With
        // points at 10, 50 and 90, frame 60 gives 50 and so does frame 50; frame 5 has none before
        // it and gets the first, 10.
        if (kxPosition(point) <= frame)
            previous = point;
    }
    if (!previous && !points.isEmpty())
        previous = points.first();
    return previous;
}

// Inserts the point at the playhead and returns it, or null when there is no clip. It registers no
// undo step itself; addCuePointWithName does that for the point it gets.
KXCuePointRef KXCuePointsController::createCuePointAtCurrentFrameIndex()
{
    const KXVideoClipRef clip = currentClip();
    if (!clip)
        return nullptr;
    KXCuePointRef point;
    KXXandorackActionTarget::writeInTransaction(clip->managedObjectContext(), [&] {
        point = XMManagedObjectContext::insertNewCuePointWithPosition(clip->managedObjectContext(),
                                                                      quint64(currentFrameIndex()), clip);
    });
    reloadCuePoints();
    return point;
}

void KXCuePointsController::addCuePointWithName()
{
    const KXCuePointRef point = createCuePointAtCurrentFrameIndex();
    const KXVideoClipRef clip = currentClip();
    if (!point || !clip)
        return;
    // A filter could hide the new point, and then it could be neither selected nor edited.
    mList->setFilterPredicate(nullptr);
    mList->setSelectedObjects({kpObjectValue(point)});
    if (mTable && mTable->model()) {
        // The row comes from the selection just set, because the sort order decides where the new
        // point ends up.
        const QModelIndex index = mTable->model()->index(int(mList->selectionIndex()), kxNameColumn);
        if (index.isValid()) {
            mTable->setCurrentIndex(index);
            mTable->edit(index);
        }
    }
    KPUndoManager& undo = undoManager();
    // Closing the implicit group first keeps this action from merging with earlier changes, so one
    // undo takes back just this cue point.
    undo.closeImplicitGroup();
    undo.beginUndoGrouping();
    auto detached = std::make_shared<Detached>();
    detached->points.append(point);
    // The point is already attached to the clip, so only the way back is registered. The step
    // holds the shared record, which decides the point's fate when the step is dropped.
    undo.registerUndo([this, point, clip, detached] { detach({point}, clip, detached); });
    undo.setActionName(kxAddCuePointActionName);
    undo.endUndoGrouping();
    if (mUserInfoShower)
        mUserInfoShower();
    else
        KXMainTabController::sharedController().showUserInfo();
}

void KXCuePointsController::installCuePointsTableView(QTableView* table)
{
    // Passing null forgets the table; the list goes on working without one.
    mTable = table;
    if (!table)
        return;
    // The table is the model's parent, so the model goes away with it.
    auto* model = new KXCuePointsTableModel(*mList, table);
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(kxNameColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(kxTimecodeColumn, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(kxGotoColumn, QHeaderView::Fixed);
    table->horizontalHeader()->resizeSection(kxGotoColumn, 24);
    // The timecodes are drawn in white: the list has the dark background they are meant for.
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::AlternateBase, QColor(0x3a, 0x3a, 0x3a));
    palette.setColor(QPalette::Text, Qt::white);
    table->setPalette(palette);
    // The list's selection is the array controller's, both ways.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, table, [this, table] {
        // Each direction raises this flag while it writes to the other side. Without it, a change
        // in the table would set the list, whose notification would set the table again.
        if (mSyncingSelection)
            return;
        QList<qsizetype> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
        // Qt promises no order for the selected rows, so they are sorted before the list gets
        // them.
        std::sort(rows.begin(), rows.end());
        mSyncingSelection = true;
        mList->setSelectionIndexes(rows);
        mSyncingSelection = false;
    });
    // The observation below belongs to the controller and may outlive the table, so the table is
    // held by a pointer that becomes null when it is deleted.
    auto showSelection = [this, table = QPointer<QTableView>(table)] {
        if (mSyncingSelection || !table || table->model() == nullptr)
            return;
        mSyncingSelection = true;
        QItemSelection selection;
        // Each row is selected over its full width, from the first column to the last, to match
        // the table's row selection.
        for (qsizetype row : mList->selectionIndexes())
            selection.select(table->model()->index(int(row), 0),
                             table->model()->index(int(row), table->model()->columnCount() - 1));
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        mSyncingSelection = false;
    };
    mTableSelectionObservation =
        kpObserve(mList.get(), QStringLiteral("selectionIndexes"), {},
                  [showSelection](const QString&, KPObject*, const KPKeyValueChange&) { showSelection(); });
    // A reset empties the view's selection, so the list's selected rows are put back afterwards.
    QObject::connect(model, &QAbstractItemModel::modelReset, table, showSelection);
    QObject::connect(table, &QAbstractItemView::pressed, table, [model](const QModelIndex& index) {
        if (index.column() != kxGotoColumn)
            return;
        model->pressedRow = index.row();
        // Nothing in the data has changed; the signal makes the view fetch the button's image
        // again.
        emit model->dataChanged(index, index, {Qt::DecorationRole});
    });
    QObject::connect(table, &QAbstractItemView::clicked, table, [this, table, model](const QModelIndex& index) {
        model->pressedRow = -1;
        emit model->dataChanged(index, index, {Qt::DecorationRole});
        if (index.column() != kxGotoColumn)
            return;
        // A click with a modifier key may have left several rows selected, and the jump uses the
        // last one. Selecting only the clicked row makes sure the jump goes to the button that was
        // clicked.
        table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        jumpToCuePoint(table);
    });
}

void KXCuePointsController::closePreviousCuePointWithCurrentFrameIndex()
{
    if (const KXCuePointRef previous = previousCuePoint())
        closeCuePoint(previous, currentFrameIndex());
}

// Ends a cue point at the given frame. From a start of 100, frame 140 sets a duration of 40 and
// keeps the start; frame 80 sets a duration of 0 and moves the point back to 80. The comparison
// comes before the subtraction because the unsigned difference would wrap. No undo step is
// registered.
void KXCuePointsController::closeCuePoint(const KXCuePointRef& cuePoint, std::uint32_t frame)
{
    if (!cuePoint)
        return;
    const std::uint32_t start = kxPosition(cuePoint);
    KXXandorackActionTarget::writeInTransaction(cuePoint->managedObjectContext(), [&] {
        cuePoint->setDuration(frame > start ? qint64(frame - start) : 0);
        cuePoint->setFramePosition(qint64(std::min(frame, start)));
    });
    reloadCuePoints();
}

// The counterpart of detach: each registers the other with the same points, clip and record, so
// undo and redo can alternate any number of times.
void KXCuePointsController::attach(const QList<KXCuePointRef>& points, const KXVideoClipRef& clip,
                                   const std::shared_ptr<Detached>& detached)
{
    undoManager().registerUndo([this, points, clip, detached] { detach(points, clip, detached); });
    KXXandorackActionTarget::writeInTransaction(clip->managedObjectContext(), [&] { clip->addCuePoints(points); });
    reloadCuePoints();
}

void KXCuePointsController::detach(const QList<KXCuePointRef>& points, const KXVideoClipRef& clip,
                                   const std::shared_ptr<Detached>& detached)
{
    undoManager().registerUndo([this, points, clip, detached] { attach(points, clip, detached); });
    // This takes the points off the clip but leaves them in the store, so that undo can attach the
    // same objects again. The shared record deletes them later if nothing does.
    KXXandorackActionTarget::writeInTransaction(clip->managedObjectContext(), [&] { clip->removeCuePoints(points); });
    reloadCuePoints();
}

// Unlike addCuePointWithName, this takes a point that exists already, attaches it, and opens no
// undo group and sets no action name; that is left to the caller.
void KXCuePointsController::addCuePointWithUndo(const KXCuePointRef& cuePoint, const KXVideoClipRef& clip)
{
    if (!cuePoint || !clip)
        return;
    auto detached = std::make_shared<Detached>();
    detached->points.append(cuePoint);
    attach({cuePoint}, clip, detached);
}

void KXCuePointsController::deleteCuePointWithUndo(const KXCuePointRef& cuePoint, const KXVideoClipRef& clip)
{
    if (!cuePoint || !clip)
        return;
    auto detached = std::make_shared<Detached>();
    detached->points.append(cuePoint);
    detach({cuePoint}, clip, detached);
}

void KXCuePointsController::removeCuePoint(QObject*)
{
    const KXVideoClipRef clip = currentClip();
    if (!clip)
        return;
    // Brings the selection up to date, so a point that has left the clip in the meantime is not
    // handled.
    reloadCuePoints();
    QList<KXCuePointRef> selected;
    for (const QVariant& value : mList->selectedObjects()) {
        // Only points still attached to the current clip are taken, since detaching works on that
        // clip alone.
        if (KXCuePointRef point = kpObjectFromValue<KXCuePoint>(value); point && point->videoClip() == clip)
            selected.append(point);
    }
    // Returning before the group is opened keeps an empty undo step out of the history.
    if (selected.isEmpty())
        return;
    auto detached = std::make_shared<Detached>();
    for (const KXCuePointRef& point : selected)
        detached->points.append(point);
    KPUndoManager& undo = undoManager();
    undo.closeImplicitGroup();
    undo.beginUndoGrouping();
    // All selected points go in one call and share one record, so a single undo brings them all
    // back.
    detach(selected, clip, detached);
    undo.setActionName(kxRemoveCuePointActionName);
    undo.endUndoGrouping();
}

void KXCuePointsController::moveThePlayerTo(const KXCuePointRef& point)
{
    // The player has to be visible before it can be moved. A main browser already in play mode is
    // left as it is; another kind of browser gets the request as an action it may or may not
    // handle.
    KPObject* browser = KXXandorackActionTarget::centreBrowser();
    if (auto* shared = dynamic_cast<KXMainBrowserViewController*>(browser)) {
        if (!shared->playMode())
            shared->showPlayer();
    } else if (auto* responder = dynamic_cast<KPResponder*>(browser)) {
        responder->tryToPerform(QStringLiteral("showPlayer:"), nullptr);
    }
    // A saved playhead recovered when the player shows would undo the jump.
    if (!mPlayerProvider)
        KXPlaybackViewController::sharedController().setSavedVideoVersion(nullptr);
    else if (auto* controller = dynamic_cast<KXPlaybackViewController*>(player()))
        controller->setSavedVideoVersion(nullptr);
    // The player is asked for here, after it has been shown, and may still be null. The version
    // goes along with the frame, so the player knows which version the position belongs to.
    if (KXPlaybackViewProtocol* shown = player())
        shown->requestPlayheadInVersion(kxPosition(point), currentVersion());
}

void KXCuePointsController::jumpToCuePoint(QObject*)
{
    reloadCuePoints();
    // With a table, its rows decide and are copied to the list first; if none is selected, the
    // current cell's row stands in. Without a table, or when neither gives a row, the list's own
    // selection is used.
    if (mTable && mTable->selectionModel()) {
        QList<qsizetype> rows;
        for (const QModelIndex& index : mTable->selectionModel()->selectedRows())
            rows.append(index.row());
        if (rows.isEmpty() && mTable->currentIndex().isValid())
            rows.append(mTable->currentIndex().row());
        std::sort(rows.begin(), rows.end());
        if (!rows.isEmpty())
            mList->setSelectionIndexes(rows);
    }
    const QVariantList selected = mList->selectedObjects();
    // The player can show one position only, so the last of several selected points wins.
    const KXCuePointRef point = selected.isEmpty() ? nullptr : kpObjectFromValue<KXCuePoint>(selected.last());
    if (point)
        moveThePlayerTo(point);
}

void KXCuePointsController::jumpToNextCuePoint()
{
    const KXCuePointRef point = nextCuePoint();
    if (!point)
        return;
    // Selecting the point in the list also marks its row in the table, through the observation set
    // up when the table was installed.
    mList->setSelectedObjects({kpObjectValue(point)});
    moveThePlayerTo(point);
}

const QString KXCuePointTimecodeTransformer::name = QStringLiteral("KXCuePointTimecodeTransformer");

// Turns a cue point into the text for the timecode column. With a clip that has a timecode range,
// it is the range's timecode at the point's frame, in white. Otherwise the bare frame number is
// returned without a colour, so a point at frame 48 reads "48". A value that is no cue point is
// logged and gives an invalid result.
QVariant KXCuePointTimecodeTransformer::transformedValue(const QVariant& value) const
{
    const KXCuePointRef point = kpObjectFromValue<KXCuePoint>(value);
    if (!point) {
        KU_LOG(0, "error", KXAppLogModule, kpFormat("value is not a cue Point: %@ ", value.toString()));
        return QVariant();
    }
    const qint64 position = point->framePosition().value_or(0);
    const KXVideoClipRef clip = point->videoClip();
    const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
    const QString timecode = range ? range->tcStringAtIndex(position) : QString();
    // One test covers three cases: a point without a clip, a clip without a range, and a range
    // that has no timecode for this frame.
    if (timecode.isEmpty())
        return QVariant::fromValue(KPAttributedString(QString::number(position)));
    KPTextAttributes white;
    white.foregroundColor = KPColor::calibratedRGB(1, 1, 1);
    return QVariant::fromValue(KPAttributedString(timecode, white));
}
