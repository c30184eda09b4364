/*
 * Lets the operator choose, for each clip with archived copies, which copy to restore, and
 * publishes the choice as two parallel lists. setVideoVersions() drives the work: it rebuilds the
 * rows, then the tape-set menu that is gathered from those rows, then the output. Afterwards a
 * change to a row's mark or chosen copy reaches rowDidChange(), and a change to the listed rows
 * reaches arrangedObjectsDidChange(). Both refresh the output first and the buttons second,
 * because the button state is read from the output. The output is built from the arranged rows, so
 * a search narrows the result as well as the table.
 */
#include "app/wizards/KXArchiveResourceSelectionWizardStep.h"

#include "app/wizards/KXPlaceholderItemModels.h"
#include "app/wizards/KXResourcePopUpDelegate.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "model/KXArchive.h"
#include "model/KXArchiveResource.h"
#include "model/KXResourceOwner.h"
#include "model/KXTapeSet.h"
#include "model/KXVersion.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIMarbleTableSkin.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The pop-up items of a row: its copies under their media identifiers.
QList<KXResourceMenuItem> kxArchivedCopyMenuItems(const KXResourceSelectionPlaceholder& row)
{
    // Items follow the order of the row's fileResources(), the same order in which
    // changeTapeSetSelection() counts its indexes.
    QList<KXResourceMenuItem> items;
    for (const QString& title : KXArchiveResourceSelectionWizardStep::menuTitlesForRow(row))
        items.append({title, title, true});
    return items;
}

QWidget* kxBuildTapeResourceSelectionView(KPResponder& owner)
{
    // The layout only fits this step class, and it needs the array controller to exist already.
    // Any other owner gets null, which makes initialize() fail and create() return null.
    auto* step = dynamic_cast<KXArchiveResourceSelectionWizardStep*>(&owner);
    if (!step || !step->placeholderArrayController())
        return nullptr;
    const KPModelColumns columns{
        {QStringLiteral(" "), KXPlaceholderCheckKeyPath},
        {QStringLiteral("Clip"), QStringLiteral("clipName")},
        {QStringLiteral("Version"), QStringLiteral("versionCaption")},
        {QStringLiteral("Archived Copy"), KXArchiveResourceSelectionWizardStep::resourcesColumnIdentifier},
        {QStringLiteral("Scene"), QStringLiteral("scene")},
        {QStringLiteral("Take"), QStringLiteral("take")}};
    QWidget* view = KXTableWizardStepController::buildTableView(*step, columns);
    QTableView* table = step->tableView();
    if (!view || !table)
        return nullptr;
    view->setObjectName(QStringLiteral("KXTapeResourceSelectionView"));
    // Counted from zero, this must stay the position of the "Archived Copy" entry in the columns
    // above. The delegate, the wide column and the loop over columns 4 and 5 all depend on it.
    const int popUpColumn = 3;
    table->setItemDelegateForColumn(popUpColumn, new KXResourcePopUpDelegate(*step, kxArchivedCopyMenuItems, table));
    table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table->setColumnWidth(1, 110);
    table->setColumnWidth(2, 90);
    table->setColumnWidth(popUpColumn, 260);
    for (int column = popUpColumn + 1; column < int(columns.size()); ++column)
        table->setColumnWidth(column, 60);
    // Header clicks do not sort; the row order comes from the sort descriptors that becomeActive()
    // sets on the array controller.
    table->setSortingEnabled(false);

    auto* bar = new QHBoxLayout;
    auto* sets = new QComboBox(view);
    sets->setObjectName(QStringLiteral("tapeSetSelectionPopUpButton"));
    // The title item carries no data, so choosing it yields an invalid tag and changes nothing. It
    // must stay at index 0, which updateTapeSetSelectionMenu() leaves in place when it empties the
    // menu.
    sets->addItem(QStringLiteral("Use Copies on Tape Set…"));
    auto* search = new QLineEdit(view);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    bar->addWidget(sets);
    bar->addStretch(1);
    bar->addWidget(search);
    // The cast is unchecked: buildTableView() has to give the view a QVBoxLayout, into which the
    // bar goes above the table.
    static_cast<QVBoxLayout*>(view->layout())->insertLayout(0, bar);
    // The pull-down acts and goes back to its title item.
    QObject::connect(sets, &QComboBox::activated, sets, [step, sets](int index) {
        // The tag is read before the reset. Qt emits activated only for the user's choices, so
        // setCurrentIndex(0) does not call this handler again.
        const QVariant tag = sets->itemData(index);
        sets->setCurrentIndex(0);
        if (tag.isValid())
            step->changeTapeSetSelection(tag.toInt());
    });
    QObject::connect(search, &QLineEdit::textChanged, search, [step](const QString& text) { step->setSearchString(text); });
    step->setTapeSetSelectionPopUpButton(sets);
    return view;
}

// Registers the builder during static initialization, under the same name that initialize() loads.
const KPLayoutRegistration kKXTapeResourceSelectionLayout("KXTapeResourceSelectionView", kxBuildTapeResourceSelectionView);

} // namespace

// Setup is separate from construction so that a failed layout load can be reported as null. A step
// made directly through the constructor has not been through initialize() and has no view from it.
std::shared_ptr<KXArchiveResourceSelectionWizardStep> KXArchiveResourceSelectionWizardStep::create()
{
    auto step = std::make_shared<KXArchiveResourceSelectionWizardStep>();
    if (!step->initialize())
        return nullptr;
    return step;
}

KXArchiveResourceSelectionWizardStep::KXArchiveResourceSelectionWizardStep() = default;

KXArchiveResourceSelectionWizardStep::~KXArchiveResourceSelectionWizardStep()
{
    // Set before the observers go, so that an arrangedObjectsDidChange() arriving during their
    // removal stops after the base class's part and does not rebuild the output.
    mTearingDown = true;
    stopObservingRows();
}

bool KXArchiveResourceSelectionWizardStep::initialize()
{
    QWidget* view = KPLayouts::load(QStringLiteral("KXTapeResourceSelectionView"), *this);
    if (!view)
        return false;
    setView(view);
    if (tableView())
        KIMarbelizer::marbelizeTableView(tableView());
    // Puts both output keys in place before any versions have been set.
    updateOutput();
    return true;
}

// Walks the stored placeholders, not the arranged ones that updateOutput() reads, so rows hidden
// by a search are included. Placeholders of another type are skipped.
QList<std::shared_ptr<KXResourceSelectionPlaceholder>> KXArchiveResourceSelectionWizardStep::rows() const
{
    QList<std::shared_ptr<KXResourceSelectionPlaceholder>> out;
    for (const XBPlaceholderRef& placeholder : placeholders())
        if (auto row = std::dynamic_pointer_cast<KXResourceSelectionPlaceholder>(placeholder))
            out.append(row);
    return out;
}

void KXArchiveResourceSelectionWizardStep::setVideoVersions(const QList<KXVersionRef>& versions)
{
    // The lists are equal when they hold the same references in the same order. Copies added to an
    // unchanged list of versions therefore do not rebuild the rows here; updateArrayController()
    // does that when called directly.
    if (versions == mVideoVersions)
        return;
    mVideoVersions = versions;
    // The rows must be rebuilt first, since the menu collects its tape sets from them.
    updateArrayController();
    updateTapeSetSelectionMenu();
    updateOutput();
}

void KXArchiveResourceSelectionWizardStep::stopObservingRows()
{
    // The map is keyed by raw row pointers, so it is emptied while the rows still exist, before
    // updateArrayController() replaces them.
    mRowObservations.clear();
    for (const auto& row : rows())
        stopObservingMarkedStateOfPlaceholder(row.get());
}

void KXArchiveResourceSelectionWizardStep::updateArrayController()
{
    stopObservingRows();
    QList<XBPlaceholderRef> made;
    for (const KXVersionRef& version : mVideoVersions) {
        const KXResourceOwnerRef owner = version ? version->owner() : nullptr;
        // A null version, a version without an owner and an owner without archived copies all end
        // as an empty list and give no row. Of three versions where one has no owner and one has
        // no copies, a single row remains.
        const QList<KXArchiveResourceRef> archived = owner ? owner->archiveResources() : QList<KXArchiveResourceRef>();
        if (archived.isEmpty())
            continue;
        QList<KXFileResourceRef> copies(archived.cbegin(), archived.cend());
        auto row = XBPlaceholder::placeholderWithRepresentedObject<KXResourceSelectionPlaceholder>(kpObjectValue(version));
        row->setEnabled(1);
        row->setFileResources(copies);
        // The callback holds its row weakly, so the observation does not keep alive the row it
        // watches.
        const std::weak_ptr<KXResourceSelectionPlaceholder> weak = row;
        // Observing starts after the row has been marked and given its copies, so this setup does
        // not run rowDidChange() through these observations. Both keys are watched because the
        // mark and the chosen copy each affect the output.
        auto& observations = mRowObservations[row.get()];
        for (const QString& key : {KXPlaceholderCheckKeyPath, KXResourceSelectionPlaceholder::selectedResourceIndexKey})
            observations.push_back(
                kpObserve(row.get(), key, 0, [this, weak](const QString& keyPath, KPObject*, const KPKeyValueChange&) {
                    if (const auto locked = weak.lock())
                        rowDidChange(locked, keyPath);
                }));
        made.append(row);
    }
    setSelectedPlaceholders(made);
    setPlaceholders(made);
}

void KXArchiveResourceSelectionWizardStep::enableVideoVersions(const QList<KXVersionRef>& versions)
{
    // Versions are matched by identity, not by content: another object for the same clip does not
    // count. Given versions that have no row are ignored, and an empty list unmarks every row.
    QSet<const KXVersion*> given;
    for (const KXVersionRef& version : versions)
        given.insert(version.get());
    for (const auto& row : rows())
        row->setEnabled(given.contains(row->version().get()) ? 1 : 0);
}

bool KXArchiveResourceSelectionWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    // The base class is not asked, so BecomeActive is the only operation this step answers to.
    return operation == KXWizardStepOperation::BecomeActive;
}

void KXArchiveResourceSelectionWizardStep::becomeActive()
{
    placeholderArrayController()->setSortDescriptors({KPSortDescriptor(KXPlaceholderCheckKeyPath, false)});
    placeholderArrayController()->rearrangeObjects();
}

void KXArchiveResourceSelectionWizardStep::updateSearchString()
{
    // Stays null for an empty search text, which removes the filter. Otherwise the text fills both
    // placeholders, and a row is listed when either its version caption or the short identifier of
    // at least one of its owner's resources contains it, ignoring case.
    std::shared_ptr<const KPPredicate> predicate;
    const QString text = searchString();
    if (!text.isEmpty())
        // The search text is an argument, never part of the format.
        predicate = KPPredicate::predicateWithFormat(
            QStringLiteral("(version.caption CONTAINS[c] %@ OR ANY version.owner.resources.shortIdentifier CONTAINS[c] %@)"),
            {text, text});
    placeholderArrayController()->setFilterPredicate(predicate);
    placeholderArrayController()->rearrangeObjects();
}

void KXArchiveResourceSelectionWizardStep::updateTapeSetSelectionMenu()
{
    QComboBox* menu = mTapeSetSelectionPopUpButton;
    if (menu) {
        menu->setCurrentIndex(0);
        // Removes from the end so that the remaining indexes stay valid, and stops before the
        // title at index 0.
        for (int i = menu->count() - 1; i >= 1; --i)
            menu->removeItem(i);
    }
    // Copies on the same set share one entry, recognized by pointer, so two different sets with
    // equal names both appear.
    QSet<const KXTapeSet*> seen;
    QList<KXTapeSetRef> sets;
    for (const auto& row : rows())
        for (const KXFileResourceRef& copy : row->fileResources()) {
            const auto archived = std::dynamic_pointer_cast<KXArchiveResource>(copy);
            const KXArchiveRef archive = archived ? archived->archive() : nullptr;
            const KXTapeSetRef set = archive ? archive->tapeSet() : nullptr;
            if (set && !seen.contains(set.get())) {
                seen.insert(set.get());
                sets.append(set);
            }
        }
    // Compares names by code unit, so "B" comes before "a". Sets with equal names keep the order
    // in which the rows produced them.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const KXTapeSetRef& a, const KXTapeSetRef& b) { return a->name() < b->name(); });
    // Stored even when there is no menu, so tapeSets() is still current after the early return.
    mTapeSets = sets;
    if (!menu)
        return;
    // The tag is the set's position in mTapeSets, one less than its menu index because of the
    // title. The list must keep this order while the menu shows it, or a choice would pick another
    // set.
    for (qsizetype tag = 0; tag < mTapeSets.size(); ++tag)
        menu->addItem(QIcon(QPixmap::fromImage(XMImageFactory::imageNamed(mTapeSets[tag]->iconName()))),
                      mTapeSets[tag]->name(), int(tag));
}

void KXArchiveResourceSelectionWizardStep::changeTapeSetSelection(int tag)
{
    // Tags outside the current list are ignored.
    if (tag < 0 || tag >= mTapeSets.size())
        return;
    const KXTapeSet* chosen = mTapeSets[tag].get();
    // Only the arranged rows are touched, so rows hidden by a search keep their chosen copy.
    for (const QVariant& value : placeholderArrayController()->arrangedObjects()) {
        const auto row = kpObjectFromValue<KXResourceSelectionPlaceholder>(value);
        if (!row)
            continue;
        const QList<KXFileResourceRef> copies = row->fileResources();
        for (qsizetype i = 0; i < copies.size(); ++i) {
            const auto archived = std::dynamic_pointer_cast<KXArchiveResource>(copies[i]);
            const KXArchiveRef archive = archived ? archived->archive() : nullptr;
            if (archive && archive->tapeSet().get() == chosen) {
                // The index counts within fileResources(). With copies on sets A, B and B,
                // choosing B selects index 1 and stops there. A row with no copy on the set keeps
                // its earlier choice.
                row->setSelectedResourceIndex(quint64(i));
                break;
            }
        }
    }
}

void KXArchiveResourceSelectionWizardStep::rowDidChange(const std::shared_ptr<KXResourceSelectionPlaceholder>& row,
                                                        const QString& key)
{
    if (key == KXPlaceholderCheckKeyPath)
        markedStateDidChange(row);
    // The output has to be refreshed before the buttons, which read it.
    updateOutput();
    updateButtonStates();
}

void KXArchiveResourceSelectionWizardStep::arrangedObjectsDidChange()
{
    KXTableWizardStepController::arrangedObjectsDidChange();
    if (mTearingDown)
        return;
    // A search can drop marked rows from the list or bring them back, so the output and the
    // buttons follow.
    updateOutput();
    updateButtonStates();
}

void KXArchiveResourceSelectionWizardStep::updateOutput()
{
    QVariantList versions;
    QVariantList resources;
    // Fills both lists in one pass over the arranged rows, so that a version and its chosen copy
    // share the same position.
    KXResourceSelectionPlaceholder::appendMarkedRows(placeholderArrayController()->arrangedObjects(), versions, resources);
    setOutput({{videoVersionsKey, versions}, {videoResourcesKey, resources}});
}

void KXArchiveResourceSelectionWizardStep::updateButtonStates()
{
    // Needs at least one row that is both marked and listed: a search that hides every marked row
    // also blocks the next step.
    setCanProceedToNextStep(!output().value(videoVersionsKey).toList().isEmpty());
}

QStringList KXArchiveResourceSelectionWizardStep::menuTitlesForRow(const KXResourceSelectionPlaceholder& row)
{
    QStringList titles;
    // A null copy still adds an empty title, so that title positions keep matching the indexes of
    // fileResources().
    for (const KXFileResourceRef& copy : row.fileResources())
        titles.append(copy ? copy->mediaIdentifier() : QString());
    return titles;
}

qint64 KXArchiveResourceSelectionWizardStep::selectedByteCount(qsizetype* count) const
{
    // Sums what the last updateOutput() stored instead of walking the rows again.
    return KXResourceSelectionPlaceholder::byteCountOfResources(output().value(videoResourcesKey).toList(), count);
}
