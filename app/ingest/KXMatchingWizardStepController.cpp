/*
 * Pairs a list of clips with candidates and turns the result into the rows, status line and output
 * of a wizard step. A run of rematch() throws the old rows away, makes one row per clip, asks the
 * matching hooks for the candidates and replaces a row with several matches by a compound row.
 * Duplicates, selectability, status, the proceed rule and the output are then worked out in that
 * order, each from the results before it. Subclasses supply the rules through the virtual hooks;
 * user changes to the check boxes come back through markedStateDidChange().
 */
#include "app/ingest/KXMatchingWizardStepController.h"

#include "app/wizards/KXPlaceholderItemModels.h"
#include "model/KXResourceOwner.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPTreeController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXMatchingWizardStepController, KXOutlineWizardStepController);

namespace {
// The outline's model: the rows' text colour from "textColor".
class KXMatchingTreeModel : public KXPlaceholderTreeModel
{
public:
    using KXPlaceholderTreeModel::KXPlaceholderTreeModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An invalid value leaves the text in the view's own colour; other roles go to the base
        // model.
        if (role == Qt::ForegroundRole) {
            KPTreeNode* node = nodeForIndex(index);
            const auto row = node ? kpObjectFromValue<KXMatchingPlaceholder>(node->representedObject()) : nullptr;
            const QColor color = row ? row->textColor() : QColor();
            return color.isValid() ? QVariant(color) : QVariant();
        }
        return KXPlaceholderTreeModel::data(index, role);
    }
};
} // namespace

KXMatchingWizardStepController::KXMatchingWizardStepController() = default;

KXMatchingWizardStepController::~KXMatchingWizardStepController()
{
    *mAlive = false;
    // The flag cleared above makes a rematch that is still queued do nothing. The notification
    // observer and the row observers are then removed, so none of them can call into a step that
    // is gone.
    if (mDefaultsObserver)
        KPNotificationCenter::defaultCenter().removeObserver(mDefaultsObserver);
    clearPlaceholders();
}

void KXMatchingWizardStepController::observeUserDefaults()
{
    // Registers once, however often it is called. The step must already be held by a shared
    // pointer, because weak_from_this() is empty in a constructor and the handler would then find
    // no step to call. The weak pointer also keeps the registration from prolonging the step's
    // life.
    if (mDefaultsObserver)
        return;
    std::weak_ptr<KPObject> weak = weak_from_this();
    mDefaultsObserver = KPNotificationCenter::defaultCenter().addObserver(
        KPUserDefaultsDidChangeNotification, &KPUserDefaults::standardUserDefaults(),
        [weak](const KPNotification&) {
            if (const auto self = std::dynamic_pointer_cast<KXMatchingWizardStepController>(weak.lock()))
                self->defaultsDidChange();
        },
        this);
}

void KXMatchingWizardStepController::initWithResourceOwners(const QList<KXResourceOwnerRef>& owners)
{
    // This makes the bare rows only; matches, status and output follow with the next rematch().
    mResourceOwners = owners;
    createPlaceholders();
}

bool KXMatchingWizardStepController::resourceOwnerMatchesObject(const KXResourceOwnerRef&, const QVariant&) const
{
    // The base step matches nothing; a subclass overrides this test for single pairs, or
    // matchingCandidateIndices() to do all clips in one go.
    return false;
}

bool KXMatchingWizardStepController::resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef&,
                                                                             const KXResourceOwnerRef&) const
{
    return false;
}

bool KXMatchingWizardStepController::shouldCreatePlaceholderForResourceOwner(const KXResourceOwnerRef&) const
{
    return true;
}

std::vector<std::vector<qsizetype>>
KXMatchingWizardStepController::matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const
{
    // One entry per owner, in the order of the owners, even when nothing matches. An override must
    // keep that shape, since rematch() reads the result by row index. The inner indices ascend, so
    // the front one is the first match in candidate order. This plain version costs owners times
    // candidates calls.
    std::vector<std::vector<qsizetype>> found(size_t(owners.size()));
    for (qsizetype row = 0; row < owners.size(); ++row)
        for (qsizetype index = 0; index < mMatchCandidates.size(); ++index)
            if (resourceOwnerMatchesObject(owners[row], mMatchCandidates[index]))
                found[size_t(row)].push_back(index);
    return found;
}

std::vector<bool> KXMatchingWizardStepController::duplicateFlags(const QList<KXResourceOwnerRef>& rows) const
{
    // Each pair is asked once, the later row first, and a hit flags both rows. With three rows of
    // which 0 and 2 are duplicates, the result is true, false, true.
    std::vector<bool> flags(size_t(rows.size()), false);
    for (qsizetype i = 0; i < rows.size(); ++i)
        for (qsizetype j = i + 1; j < rows.size(); ++j)
            if (resourceOwnerIsDuplicateToResourceOwner(rows[j], rows[i]))
                flags[size_t(i)] = flags[size_t(j)] = true;
    return flags;
}

QList<KPSortDescriptor> KXMatchingWizardStepController::defaultSortDescriptors() const
{
    // Descending order over 2, 1 and 0 puts partly enabled rows first, then enabled ones, then the
    // rest.
    return {KPSortDescriptor(KXMatchingPlaceholder::enabledSortOrderKey, false)};
}

void KXMatchingWizardStepController::observeRow(const std::shared_ptr<XBPlaceholder>& row)
{
    observeMarkedStateOfPlaceholder(row);
    // Remembered so that clearPlaceholders() can end the observation, for child rows as well,
    // which are not in the top-level list.
    mObservedRows.append(row);
}

void KXMatchingWizardStepController::clearPlaceholders()
{
    // The list holds weak pointers, so a row that has already been released is passed over.
    for (const std::weak_ptr<XBPlaceholder>& weak : std::as_const(mObservedRows))
        if (const auto row = weak.lock())
            stopObservingMarkedStateOfPlaceholder(row.get());
    mObservedRows.clear();
    setSelectedPlaceholders({});
    setPlaceholders({});
}

void KXMatchingWizardStepController::createPlaceholders()
{
    clearPlaceholders();
    QList<std::shared_ptr<XBPlaceholder>> rows;
    rows.reserve(mResourceOwners.size());
    for (const KXResourceOwnerRef& owner : std::as_const(mResourceOwners)) {
        if (!shouldCreatePlaceholderForResourceOwner(owner))
            continue;
        auto row = KXMatchingPlaceholder::placeholderWithResourceOwner(owner);
        // The duplicate policy is copied into the row, as the row picks its warning or error
        // colour without knowing the step.
        row->setWarnDuplicates(allowsDuplicateClips());
        rows.append(row);
        observeRow(row);
    }
    setPlaceholders(rows);
}

void KXMatchingWizardStepController::setNeedsRematch()
{
    // Several requests in one pass of the event loop lead to a single run. The zero timer fires
    // once control returns to the loop; if rematch() was called directly in between, it has
    // cleared the flag and the timer finds nothing to do.
    if (mRematchScheduled)
        return;
    mRematchScheduled = true;
    QTimer::singleShot(0, [this, alive = std::weak_ptr<bool>(mAlive)] {
        const auto living = alive.lock();
        if (!living || !*living || !mRematchScheduled)
            return;
        rematch();
    });
}

void KXMatchingWizardStepController::rematch()
{
    mRematchScheduled = false;
    // The rows' own changes during the run update only the marked set; the run ends with the
    // proceed rule and the output once (per-row updates would make a run quadratic).
    const bool wasRematching = mRematching;
    mRematching = true;
    // The array controller arranges the rows once, when the run has made them all.
    const bool wasAttached = isArrayControllerAttached();
    setArrayControllerAttached(false);
    // The rows are made anew, so check marks set by the user before this run are not carried over.
    createPlaceholders();
    QList<std::shared_ptr<XBPlaceholder>> working = placeholders();
    QList<KXResourceOwnerRef> owners;
    owners.reserve(working.size());
    for (const auto& row : std::as_const(working))
        owners.append(std::static_pointer_cast<KXMatchingPlaceholder>(row)->resourceOwner());
    // Without candidates the matching is skipped, but the result still has one empty entry per
    // owner, because the loop below indexes it by row.
    const std::vector<std::vector<qsizetype>> found = mMatchCandidates.isEmpty()
                                                          ? std::vector<std::vector<qsizetype>>(size_t(owners.size()))
                                                          : matchingCandidateIndices(owners);
    for (qsizetype index = 0; index < working.size(); ++index) {
        const std::vector<qsizetype>& matches = found[size_t(index)];
        if (matches.empty())
            continue;
        auto row = std::static_pointer_cast<KXMatchingPlaceholder>(working[index]);
        // The first candidate is taken and the row switched on. That completes a row with one
        // match; a row with more is replaced below.
        row->setMatchedObject(mMatchCandidates[matches.front()]);
        row->setEnabled(1);
        if (matches.size() == 1)
            continue;
        auto compound =
            XBPlaceholder::placeholderWithRepresentedObject<KXCompoundMatchingPlaceholder>(row->representedObject());
        compound->setAllowsMultipleEnabledChildren(allowsMultipleEnabledChildren());
        compound->setWarnDuplicates(allowsDuplicateClips());
        // The plain row gives way to the compound row, so it has to leave both the observation and
        // the marked set, or a row that is no longer shown would stay marked.
        stopObservingMarkedStateOfPlaceholder(row.get());
        setPlaceholderMarked(row, false);
        QList<std::shared_ptr<XBPlaceholder>> children;
        for (size_t candidate = 0; candidate < matches.size(); ++candidate) {
            // A child gets no represented object; its clip is found through the parent.
            auto child = std::make_shared<KXMatchingPlaceholder>();
            child->setMatchedObject(mMatchCandidates[matches[candidate]]);
            children.append(child);
        }
        // The children join the compound row before any is enabled, because setEnabled() consults
        // the parent for the single-choice rule.
        compound->setChildren(children);
        // With three matches and a single choice, child 0 is on and the others off, so the
        // compound row reads -1. When several are allowed all three go on and it reads 1.
        for (qsizetype child = 0; child < children.size(); ++child) {
            if (child == 0 || compound->allowsMultipleEnabledChildren())
                children[child]->setEnabled(1);
            observeRow(children[child]);
        }
        working[index] = compound;
    }
    setPlaceholders(working);
    // The controller is attached again before the status is worked out, since updateStatus()
    // counts the arranged rows. Duplicates come before selectability and status, as both read the
    // flags.
    setArrayControllerAttached(wasAttached);
    checkForDuplicateClips();
    updateSelectability();
    updateStatus();
    // The earlier value is put back rather than false, so a run inside another one does not end
    // the outer run's quiet phase.
    mRematching = wasRematching;
    applyProceedRule();
    updateOutput();
}

void KXMatchingWizardStepController::applyProceedRule()
{
    // Counts all top-level rows, including those hidden by the search. A compound row counts as
    // matching through its marker, and as selected when only some children are on (-1). Two
    // matched rows with one switched on may proceed; one duplicate blocks that unless duplicates
    // are allowed.
    qint64 matching = 0;
    qint64 selected = 0;
    qint64 duplicates = 0;
    for (const auto& placeholder : placeholders()) {
        const auto* row = dynamic_cast<const KXMatchingPlaceholder*>(placeholder.get());
        if (!row)
            continue;
        matching += row->matchedObject().isValid() ? 1 : 0;
        selected += row->enabled() != 0 ? 1 : 0;
        duplicates += row->isDuplicate() ? 1 : 0;
    }
    setCanProceedToNextStep(matching > 0 && selected > 0 && (allowsDuplicateClips() || duplicates == 0));
}

void KXMatchingWizardStepController::checkForDuplicateClips()
{
    // Only rows with a match are compared, so clips without one are not flagged. The two lists run
    // in parallel, which lets a flag's index find its row. Flags are set here but not cleared,
    // which relies on the fresh rows made by createPlaceholders().
    QList<KXMatchingPlaceholderRef> matched;
    QList<KXResourceOwnerRef> owners;
    for (const KXMatchingPlaceholderRef& row : matchingPlaceholders())
        if (row->hasMatch()) {
            matched.append(row);
            owners.append(row->resourceOwner());
        }
    const std::vector<bool> flags = duplicateFlags(owners);
    for (qsizetype index = 0; index < matched.size(); ++index)
        if (flags[size_t(index)])
            matched[index]->setIsDuplicate(true);
}

void KXMatchingWizardStepController::updateSelectability()
{
    // Duplicates that are not allowed also block the start of matching, while allowed ones do not.
    if (numberOfDuplicatePlaceholders() > 0) {
        setCanStartMatching(allowsDuplicateClips());
        updateStatus();
    } else {
        setCanStartMatching(true);
    }
    for (const KXMatchingPlaceholderRef& row : matchingPlaceholders()) {
        // A row can be selected only with a match, and a duplicate only where the step allows it.
        // The check box state depends on this value, so it is written only when it differs.
        const bool selectable = row->hasMatch() && !(row->isDuplicate() && !allowsDuplicateClips());
        if (row->isSelectable() != selectable)
            row->setIsSelectable(selectable);
    }
}

void KXMatchingWizardStepController::setCanStartMatching(bool value)
{
    if (value == mCanStartMatching)
        return;
    // The change is announced by hand, and automaticallyNotifiesObserversForKey() returns false
    // for this key to match.
    changeValueForKey(canStartMatchingKey, [&] { mCanStartMatching = value; });
}

void KXMatchingWizardStepController::updateStatus()
{
    if (mMatchingLogButton)
        mMatchingLogButton->setHidden(true);
    qint64 total = 0;
    qint64 duplicates = 0;
    qint64 noMatch = 0;
    qint64 multiple = 0;
    qint64 matched = 0;
    // Works on the arranged rows, so the numbers describe what the current search shows. Each row
    // falls into exactly one group, and a duplicate is counted as that even if it also has several
    // matches.
    for (const QVariant& value : placeholderArrayController()->arrangedObjects()) {
        const auto row = kpObjectFromValue<KXMatchingPlaceholder>(value);
        if (!row)
            continue;
        ++total;
        if (row->isDuplicate())
            ++duplicates;
        else if (!row->isLeaf())
            ++multiple;
        else if (!row->matchedObject().isValid())
            ++noMatch;
        else
            ++matched;
    }
    // Later tests override earlier ones. For ten rows with two multiple and three missing matches
    // this gives "Matching 5 of 10 clips, 3 have no match, 2 have multiple match" in the warning
    // colour.
    QString text = QStringLiteral("Matching %1 of %2 clips").arg(matched).arg(total);
    QColor color = neutralColor();
    if (noMatch > 0) {
        text += QStringLiteral(", %1 have no match").arg(noMatch);
        color = warningColor();
    }
    if (multiple > 0) {
        text += QStringLiteral(", %1 have multiple match").arg(multiple);
        color = warningColor();
    }
    // Rows with several matches do not count here, so a list made only of those also gets the
    // error colour.
    if (matched == 0)
        color = errorColor();
    if (mMatchCandidates.isEmpty()) {
        text = QStringLiteral("No candidates to match");
        color = neutralColor();
    }
    // Comes last so that duplicates replace the whole text and colour, whatever was chosen above.
    if (duplicates > 0) {
        text = QStringLiteral("%1 duplicate clips in selected folder. Refine matching options or choose a different folder")
                   .arg(duplicates);
        color = errorColor();
    }
    updateStatusText(text + QLatin1Char('.'), color);
}

void KXMatchingWizardStepController::clearStatus()
{
    updateStatusText(QString(), neutralColor());
}

void KXMatchingWizardStepController::updateStatusText(const QString& text, const QColor& color)
{
    // The text and colour are kept as well as shown, because the status can change before the view
    // exists; setStatusViews() applies them then.
    mStatusText = text;
    mStatusColor = color;
    if (mStatusMessageLabel)
        mStatusMessageLabel->setText(text);
    if (mStatusMessageBox) {
        QPalette palette = mStatusMessageBox->palette();
        palette.setColor(QPalette::Window, color);
        mStatusMessageBox->setPalette(palette);
    }
}

QList<KXMatchingPlaceholderRef> KXMatchingWizardStepController::matchingPlaceholders() const
{
    QList<KXMatchingPlaceholderRef> rows;
    for (const auto& row : placeholders())
        if (auto matching = std::dynamic_pointer_cast<KXMatchingPlaceholder>(row))
            rows.append(matching);
    return rows;
}

qint64 KXMatchingWizardStepController::numberOfMatchingPlaceholders() const
{
    qint64 count = 0;
    for (const KXMatchingPlaceholderRef& row : matchingPlaceholders())
        count += row->matchedObject().isValid() ? 1 : 0;
    return count;
}

qint64 KXMatchingWizardStepController::numberOfSelectedPlaceholders() const
{
    qint64 count = 0;
    for (const KXMatchingPlaceholderRef& row : matchingPlaceholders())
        count += row->enabled() != 0 ? 1 : 0;
    return count;
}

qint64 KXMatchingWizardStepController::numberOfDuplicatePlaceholders() const
{
    qint64 count = 0;
    for (const KXMatchingPlaceholderRef& row : matchingPlaceholders())
        count += row->isDuplicate() ? 1 : 0;
    return count;
}

QList<KXMatchingPlaceholderRef> KXMatchingWizardStepController::outputPlaceholders() const
{
    QList<KXMatchingPlaceholderRef> rows;
    // Follows the arranged order, so rows hidden by the search are left out of the output.
    for (const QVariant& value : placeholderArrayController()->arrangedObjects()) {
        const auto row = kpObjectFromValue<KXMatchingPlaceholder>(value);
        if (!row)
            continue;
        // A compound row is never output itself; its enabled children stand in for it. A child has
        // no clip of its own, so users of the output need effectiveResourceOwner() to find it.
        if (std::dynamic_pointer_cast<KXCompoundMatchingPlaceholder>(row)) {
            for (const XBPlaceholderRef& child : row->children())
                if (child->enabled() == 1)
                    if (auto matching = std::dynamic_pointer_cast<KXMatchingPlaceholder>(child))
                        rows.append(matching);
        } else if (row->enabled() == 1) {
            rows.append(row);
        }
    }
    return rows;
}

void KXMatchingWizardStepController::updateOutput()
{
    QVariantList rows;
    for (const KXMatchingPlaceholderRef& row : outputPlaceholders())
        rows.append(kpObjectValue(row));
    setOutput({{selectedPlaceholdersKey, rows}});
}

void KXMatchingWizardStepController::updateButtonStates()
{
    applyProceedRule();
}

void KXMatchingWizardStepController::markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    // The marked set is kept up to date even during a run, but the rest waits, as rematch() does
    // it once at the end.
    setPlaceholderMarked(placeholder, placeholder->enabled() != 0);
    if (mRematching)
        return;
    setCanProceedToNextStep(numberOfSelectedPlaceholders() >= 1);
    updateOutput();
}

void KXMatchingWizardStepController::updateSearchString()
{
    std::shared_ptr<const KPPredicate> predicate = mFilterPredicate;
    const QString text = searchString();
    if (!text.isEmpty()) {
        // The search text is an argument, never part of the format.
        KPPredicateRef search = KPPredicate::predicateWithFormat(
            QStringLiteral(
                "(resourceOwner.name CONTAINS[c] %@ OR ANY resourceOwner.resources.shortIdentifier CONTAINS[c] %@)"),
            {text, text});
        // The search narrows the step's own filter and does not replace it. An empty search text
        // leaves that filter alone in force.
        predicate = mFilterPredicate ? KPCompoundPredicate::andPredicateWithSubpredicates({search, mFilterPredicate}) : search;
    }
    placeholderArrayController()->setFilterPredicate(predicate);
    // The filter decides which rows are arranged, so status and output have to be worked out
    // again; this also rebuilds the rows and their check marks.
    rematch();
}

void KXMatchingWizardStepController::setStatusViews(QWidget* box, QLabel* label, QAbstractButton* logButton, QLineEdit* search)
{
    mStatusMessageBox = box;
    mStatusMessageLabel = label;
    mMatchingLogButton = logButton;
    mSearchField = search;
    // Fills the new widgets with the last status, which may have been set before they existed.
    updateStatusText(mStatusText, mStatusColor);
}

QWidget* KXMatchingWizardStepController::buildMatchingView(KXMatchingWizardStepController& step, QWidget* optionsBar)
{
    // Returns null when the view cannot be built. The options bar may be null, and it is given to
    // the view only after the last of these checks, so on failure it still belongs to the caller.
    if (!step.placeholderArrayController())
        return nullptr;
    const KPModelColumns columns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                 {QStringLiteral(" "), KXMatchingPlaceholder::matchingIndicatorKey},
                                 {QStringLiteral("Clip"), QStringLiteral("resourceOwner.name")},
                                 {QStringLiteral("Matched Entry"), QStringLiteral("matchedObjectName")}};
    auto* model = new KXMatchingTreeModel(*step.placeholderTreeController(), columns);
    QWidget* view = KXOutlineWizardStepController::buildOutlineView(step, columns, model);
    if (!view)
        return nullptr;
    // The search bar goes above the outline and the status box below it, which needs a vertical
    // box layout; a view with any other layout is deleted again.
    auto* layout = qobject_cast<QVBoxLayout*>(view->layout());
    if (!layout) {
        delete view;
        return nullptr;
    }
    auto* bar = new QHBoxLayout;
    if (optionsBar) {
        optionsBar->setParent(view);
        bar->addWidget(optionsBar);
    }
    bar->addStretch(1);
    auto* search = new QLineEdit(view);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    bar->addWidget(search);
    layout->insertLayout(0, bar);
    auto* box = new QWidget(view);
    box->setObjectName(QStringLiteral("statusMessageBox"));
    // Without this the box would not paint the palette's window colour, which is how
    // updateStatusText() shows the state.
    box->setAutoFillBackground(true);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 3, 8, 3);
    auto* label = new QLabel(box);
    label->setObjectName(QStringLiteral("statusMessageLabel"));
    auto* logButton = new QPushButton(QStringLiteral("Log"), box);
    logButton->setObjectName(QStringLiteral("matchingLogButton"));
    boxLayout->addWidget(label, 1);
    boxLayout->addWidget(logButton);
    layout->addWidget(box);
    if (QTreeView* outline = step.outlineView())
        outline->setColumnWidth(0, 64), outline->setColumnWidth(1, 24), outline->setColumnWidth(2, 220);
    // The handlers hold the step by reference, so the step has to outlive these widgets. With the
    // widget as context, each connection ends when its widget is destroyed.
    QObject::connect(search, &QLineEdit::textChanged, search, [&step](const QString& text) { step.setSearchString(text); });
    QObject::connect(logButton, &QPushButton::clicked, logButton, [&step, logButton] { step.showLogPopover(logButton); });
    step.setStatusViews(box, label, logButton, search);
    return view;
}

QVariant KXMatchingWizardStepController::valueForKey(const QString& key) const
{
    if (key == canStartMatchingKey)
        return mCanStartMatching;
    return KXOutlineWizardStepController::valueForKey(key);
}

bool KXMatchingWizardStepController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    if (key == canStartMatchingKey)
        return false;
    return KXOutlineWizardStepController::automaticallyNotifiesObserversForKey(key);
}
