/*
 * Lets the user mark clip versions and choose, for each, which of its media files to use; the
 * marked versions and chosen files become the step's output. The incoming versions are reduced to
 * one per clip and turned into rows, each with a sorted file list and an index into it. Row
 * observations, the search, the sorting and mount notifications all lead back to the same few
 * update methods. The output, the status line and the volume menu work on the arranged rows, so a
 * row hidden by the filter takes no part in them. The layout must be loaded before the views are
 * used, which create() sees to.
 */
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"

#include "app/wizards/KXPlaceholderItemModels.h"
#include "app/wizards/KXResourcePopUpDelegate.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "model/KXFileResource.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXVolumeController.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/ui/KUPathLabels.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kKXSortingKeyDefault = QStringLiteral("videoResourceSelection-sorting-key");
const QString kKXSortingAscendingDefault = QStringLiteral("videoResourceSelection-sorting-ascending");
// Both suffixes begin with a space because they are appended directly to a label or title.
const QString kKXOfflineSuffix = QStringLiteral(" (Offline)");
const QString kKXMissingSuffix = QStringLiteral(" (Missing)");

// No volume, or a volume whose state is not known, counts as not offline. A file that cannot be
// used for such a volume is therefore labelled missing, not offline.
bool kxVolumeIsOffline(const KXVolumeRef& volume)
{
    return volume && volume->isOffline().value_or(false);
}

KXVolumeRef kxVolumeOfFile(const KXFileResourceRef& file)
{
    const auto video = std::dynamic_pointer_cast<KXVideoResource>(file);
    return video ? video->volume() : nullptr;
}

// Two conditions must hold: the volume is not offline, and the file itself reports that it is
// there. A file resource that is no video resource fails at once.
bool kxFileIsOnlineAndPresent(const KXFileResourceRef& file)
{
    const auto video = std::dynamic_pointer_cast<KXVideoResource>(file);
    return video && !kxVolumeIsOffline(video->volume()) && video->isOnlineAndNotMissing();
}

// Called through the layout registration while initialize() loads the view. The owner must be this
// step and must already have its array controller, otherwise the load ends with null and create()
// fails.
QWidget* kxBuildVideoResourceSelectionView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXVideoResourceSelectionWizardStep*>(&owner);
    if (!step || !step->placeholderArrayController())
        return nullptr;
    const KPModelColumns columns{{QStringLiteral(" "), KXPlaceholderCheckKeyPath},
                                 {QStringLiteral("Clip"), QStringLiteral("clipName")},
                                 {QStringLiteral("Media File"), KXVideoResourceSelectionWizardStep::resourcesColumnIdentifier},
                                 {QStringLiteral("Version"), QStringLiteral("versionCaption")},
                                 {QStringLiteral("Scene"), QStringLiteral("scene")},
                                 {QStringLiteral("Take"), QStringLiteral("take")},
                                 {QStringLiteral("Shot"), QStringLiteral("shot")},
                                 {QStringLiteral("Camera"), QStringLiteral("camera")},
                                 {QStringLiteral("Copies"), QStringLiteral("numberOfResources")},
                                 {QStringLiteral("Archives"), QStringLiteral("numberOfArchives")},
                                 {QStringLiteral("Label"), QStringLiteral("label")},
                                 {QStringLiteral("Rating"), QStringLiteral("rating")},
                                 {QStringLiteral("Flag"), QStringLiteral("flag")},
                                 {QStringLiteral("Shooting Date"), QStringLiteral("shootingDate")}};
    QWidget* view = KXTableWizardStepController::buildTableView(*step, columns);
    QTableView* table = step->tableView();
    if (!view || !table)
        return nullptr;
    view->setObjectName(QStringLiteral("KXVideoResourceSelectionWizardStep"));
    // Position of "Media File" in the list above. The delegate and the widths go by position, so
    // inserting a column before it means changing this number and the start of the loop below.
    const int popUpColumn = 2;
    table->setItemDelegateForColumn(
        popUpColumn,
        new KXResourcePopUpDelegate(
            *step, [step](const KXResourceSelectionPlaceholder& row) { return step->menuItemsForRow(row); }, table));
    table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    for (int column = 3; column < int(columns.size()); ++column)
        table->setColumnWidth(column, 72);
    table->setColumnWidth(1, 96);
    table->setColumnWidth(popUpColumn, 300);
    table->setSortingEnabled(false);

    // The cast relies on buildTableView giving its view a vertical box layout. The bar is inserted
    // at 0, above the table, and the status box is appended below it.
    auto* layout = static_cast<QVBoxLayout*>(view->layout());
    auto* bar = new QHBoxLayout;
    auto* volumes = new QComboBox(view);
    volumes->setObjectName(QStringLiteral("volumeSelectionPopUpButton"));
    // This entry is the pop-up's title. It carries no data, which is how the handler below tells
    // it from a volume.
    volumes->addItem(QStringLiteral("Use Files on Volume…"));
    auto* search = new QLineEdit(view);
    search->setObjectName(QStringLiteral("searchField"));
    search->setPlaceholderText(QStringLiteral("Search"));
    search->setClearButtonEnabled(true);
    bar->addWidget(volumes);
    bar->addStretch(1);
    bar->addWidget(search);
    layout->insertLayout(0, bar);
    auto* box = new QWidget(view);
    box->setObjectName(QStringLiteral("statusMessageBox"));
    box->setAutoFillBackground(true);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 3, 8, 3);
    auto* label = new QLabel(box);
    label->setObjectName(QStringLiteral("statusMessageLabel"));
    boxLayout->addWidget(label);
    layout->addWidget(box);
    // An entry's data is the volume's position in mVolumeInfos. The pop-up acts as a command menu
    // and returns to its title after each choice; activated is sent for user choices only, so
    // setting the index back does not run the handler again.
    QObject::connect(volumes, &QComboBox::activated, volumes, [step, volumes](int index) {
        const QVariant tag = volumes->itemData(index);
        if (tag.isValid())
            step->changeVolumeSelection(tag.toInt());
        volumes->setCurrentIndex(0);
    });
    QObject::connect(search, &QLineEdit::textChanged, search, [step](const QString& text) { step->setSearchString(text); });
    // Has to happen during the build, because initialize() fills in the status message as soon as
    // the view is loaded.
    step->setStatusViews(box, label, volumes);
    return view;
}

// The name must equal the one initialize() passes to KPLayouts::load, or the builder is not found.
const KPLayoutRegistration kKXVideoResourceSelectionLayout("KXVideoResourceSelectionWizardStep",
                                                           kxBuildVideoResourceSelectionView);

} // namespace

std::shared_ptr<KXVideoResourceSelectionWizardStep> KXVideoResourceSelectionWizardStep::create()
{
    auto step = std::make_shared<KXVideoResourceSelectionWizardStep>();
    if (!step->initialize())
        return nullptr;
    return step;
}

KXVideoResourceSelectionWizardStep::KXVideoResourceSelectionWizardStep() = default;

// The mount observer and the row observations call back into this object, so both are ended before
// its members go.
KXVideoResourceSelectionWizardStep::~KXVideoResourceSelectionWizardStep()
{
    if (mMountObserver)
        KPNotificationCenter::defaultCenter().removeObserver(mMountObserver);
    mRowObservations.clear();
}

// The view comes first, since a failed load leaves nothing to set up. The sort order is set before
// it is observed, so these starting descriptors do not overwrite the sorting kept in the user
// defaults.
bool KXVideoResourceSelectionWizardStep::initialize()
{
    QWidget* view = KPLayouts::load(QStringLiteral("KXVideoResourceSelectionWizardStep"), *this);
    if (!view)
        return false;
    setView(view);
    mCanSelectOfflineResources = false;
    // Marked rows first; then by clip name and version, so that equal rows keep one order.
    placeholderArrayController()->setSortDescriptors({KPSortDescriptor(KXPlaceholderCheckKeyPath, false),
                                                      KPSortDescriptor(QStringLiteral("clipName")),
                                                      KPSortDescriptor(QStringLiteral("version.uid"))});
    mSortObservation = kpObserve(placeholderArrayController(), QStringLiteral("sortDescriptors"), 0,
                                 [this](const QString&, KPObject*, const KPKeyValueChange&) { sortDescriptorsDidChange(); });
    mMountObserver = KPNotificationCenter::defaultCenter().addObserver(
        KXMountedVolumesChangedNotification, nullptr, [this](const KPNotification&) { reactOnMountEvents(); }, this);
    updateStatusMessage();
    return true;
}

void KXVideoResourceSelectionWizardStep::setStatusViews(QWidget* box, QLabel* label, QComboBox* volumeMenu)
{
    mStatusMessageBox = box;
    mStatusMessageLabel = label;
    mVolumeSelectionPopUpButton = volumeMenu;
}

QComboBox* KXVideoResourceSelectionWizardStep::volumeSelectionPopUpButton() const
{
    return mVolumeSelectionPopUpButton;
}

QLabel* KXVideoResourceSelectionWizardStep::statusMessageLabel() const
{
    return mStatusMessageLabel;
}

// Goes through all placeholders, including those the filter hides, unlike the methods that read
// arrangedObjects(). Placeholders of another class are left out.
QList<std::shared_ptr<KXResourceSelectionPlaceholder>> KXVideoResourceSelectionWizardStep::rows() const
{
    QList<std::shared_ptr<KXResourceSelectionPlaceholder>> out;
    for (const XBPlaceholderRef& placeholder : placeholders())
        if (auto row = std::dynamic_pointer_cast<KXResourceSelectionPlaceholder>(placeholder))
            out.append(row);
    return out;
}

// Takes the wizard's versions and rebuilds everything that hangs on them. The same list given
// again is ignored while rows exist, so going back and forth in the wizard keeps the marks and the
// chosen files.
void KXVideoResourceSelectionWizardStep::setVideoVersions(const QList<KXVersionRef>& versions)
{
    if (versions == mOfferedVersions && !placeholders().isEmpty())
        return;
    mOfferedVersions = versions;
    // One version per clip; a later version of a clip takes the earlier one's place.
    QList<KXVideoVersionRef> kept;
    // Maps a clip's uid to its position in kept. Versions A1, B1, A2 give A2, B1: the later
    // version of A moves into position 0 and the order of clips stays. Versions without an owner
    // share the empty uid, so one of them at most remains.
    QHash<QString, qsizetype> byClip;
    for (const KXVersionRef& version : versions) {
        const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
        if (!video)
            continue;
        const KXResourceOwnerRef owner = video->owner();
        const QString uid = owner ? owner->uid() : QString();
        auto it = byClip.constFind(uid);
        if (it != byClip.cend()) {
            kept[*it] = video;
        } else {
            byClip.insert(uid, kept.size());
            kept.append(video);
        }
    }
    mVideoVersions = kept;
    // The wizard's filter with the search, also when the filter was taken away since.
    updateSearchString();
    // The order matters: the rows must exist before their selectability is worked out, and the
    // volume menu reads the arranged rows. Output and status come last, when marks and file
    // choices have settled.
    updateArrayController();
    updateSelectability();
    updateVolumeSelectionMenu();
    placeholderArrayController()->rearrangeObjects();
    updateOutput();
    updateStatusMessage();
}

// Replaces all rows by new ones, one for each kept version, and gives each a first file choice.
// Marks of the old rows are not carried over; updateSelectability() then checks the choices
// against what is really present.
void KXVideoResourceSelectionWizardStep::updateArrayController()
{
    // Emptied before the rows are replaced: the map is keyed by row address, and a new row at an
    // old address must not meet the former row's observations.
    mRowObservations.clear();
    for (const auto& row : rows())
        stopObservingMarkedStateOfPlaceholder(row.get());
    QList<XBPlaceholderRef> made;
    QSet<const KXVolume*> online;
    QList<std::shared_ptr<KXResourceSelectionPlaceholder>> newRows;
    for (const KXVideoVersionRef& version : mVideoVersions) {
        const KXResourceOwnerRef owner = version->owner();
        QList<KXFileResourceRef> files;
        for (const KXVideoResourceRef& resource : owner ? owner->videoResources() : QList<KXVideoResourceRef>())
            files.append(resource);
        // The selected index and the pop-up's entries both count in this order, so it must be the
        // same on each rebuild. Identifiers compare as text, which puts "10" before "9"; equal
        // ones keep the owner's order.
        std::stable_sort(files.begin(), files.end(), [](const KXFileResourceRef& a, const KXFileResourceRef& b) {
            return a->valueForKey(QStringLiteral("identifier")).toString() <
                   b->valueForKey(QStringLiteral("identifier")).toString();
        });
        for (const KXFileResourceRef& file : files)
            if (const KXVolumeRef volume = kxVolumeOfFile(file); volume && !kxVolumeIsOffline(volume))
                online.insert(volume.get());
        auto row = XBPlaceholder::placeholderWithRepresentedObject<KXResourceSelectionPlaceholder>(kpObjectValue(version));
        row->setFileResources(files);
        newRows.append(row);
    }
    for (const auto& row : newRows) {
        const QList<KXFileResourceRef> files = row->fileResources();
        // Picks the first file on a volume that is not offline: with files on an offline, an
        // online and another online volume the index becomes 1. If there is none, the row keeps
        // its initial index. Files without a volume are passed over here.
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (const KXVolumeRef volume = kxVolumeOfFile(files[i]); volume && online.contains(volume.get())) {
                row->setSelectedResourceIndex(quint64(i));
                break;
            }
        }
        // The observer holds the row weakly, so that the observation does not keep its own row
        // alive. It starts after the first index is set, so that choice does not run
        // rowDidChange().
        std::weak_ptr<KXResourceSelectionPlaceholder> weak = row;
        auto& observations = mRowObservations[row.get()];
        for (const QString& key : {KXPlaceholderCheckKeyPath, KXResourceSelectionPlaceholder::selectedResourceIndexKey})
            observations.push_back(
                kpObserve(row.get(), key, 0, [this, weak](const QString& keyPath, KPObject*, const KPKeyValueChange&) {
                    if (auto locked = weak.lock())
                        rowDidChange(locked, keyPath);
                }));
        made.append(row);
    }
    // The selection still refers to the old rows, so it is cleared before they are replaced.
    setSelectedPlaceholders({});
    setPlaceholders(made);
}

// Decides for each row whether it can be marked, and moves its choice to a usable file where
// needed. It runs after a rebuild and after each mount event, and covers rows hidden by the filter
// too.
void KXVideoResourceSelectionWizardStep::updateSelectability()
{
    for (const auto& row : rows()) {
        const QList<KXFileResourceRef> files = row->fileResources();
        const quint64 index = row->selectedResourceIndex();
        // An index beyond the file list, or an empty list, gives no current file and is treated
        // like a file that cannot be used.
        const KXFileResourceRef current = index < quint64(files.size()) ? files[qsizetype(index)] : nullptr;
        qsizetype onlineIndex = -1;
        for (qsizetype i = 0; i < files.size() && onlineIndex < 0; ++i)
            if (kxFileIsOnlineAndPresent(files[i]))
                onlineIndex = i;
        // Without a usable file the row loses its mark but keeps its index. When the volume
        // returns the row becomes selectable again, yet this method does not restore the mark.
        if (onlineIndex < 0 && !mCanSelectOfflineResources) {
            row->setIsSelectable(false);
            row->setEnabled(0);
            row->setSelectedResourceIndex(index);
            continue;
        }
        // A usable choice is respected even if an earlier file is usable as well. With files 0
        // offline and 1 present, index 0 moves to 1. When offline files are allowed and none is
        // present, the index stays.
        if ((current && kxFileIsOnlineAndPresent(current)) || onlineIndex < 0)
            row->setSelectedResourceIndex(index);
        else
            row->setSelectedResourceIndex(quint64(onlineIndex));
        row->setIsSelectable(true);
    }
}

// The output is not updated here directly: a mark or index changed by updateSelectability()
// reaches it through the row observations. The menu is rebuilt so that its offline entries follow
// the new state.
void KXVideoResourceSelectionWizardStep::reactOnMountEvents()
{
    updateSelectability();
    updateVolumeSelectionMenu();
}

// Matches by clip, not by version: a row is marked when its clip owns one of the given versions,
// even if the row shows another version. Rows of other clips are unmarked, and listed rows that
// are not selectable are left as they are.
void KXVideoResourceSelectionWizardStep::enableVideoVersions(const QList<KXVersionRef>& versions)
{
    QSet<const KXResourceOwner*> owners;
    for (const KXVersionRef& version : versions)
        if (version && version->owner())
            owners.insert(version->owner().get());
    for (const auto& row : rows()) {
        const KXVersionRef version = row->version();
        // No owners means no restriction, so each selectable row is marked. This holds for an
        // empty list and also for one whose versions have no owner.
        if (owners.isEmpty()) {
            if (row->isSelectable())
                row->setEnabled(1);
            continue;
        }
        const bool listed = version && owners.contains(version->owner().get());
        if (listed && row->isSelectable())
            row->setEnabled(1);
        else if (!listed)
            row->setEnabled(0);
    }
    // The mark is the first sort key, so the rows have to be arranged again after marks have
    // changed.
    placeholderArrayController()->rearrangeObjects();
}

// Combines the search with the wizard's filter without changing mFilterPredicate, so clearing the
// text brings back the plain filter. With neither, the predicate is null. Case is ignored, and a
// match in the caption, the clip name or one resource's short identifier is enough.
void KXVideoResourceSelectionWizardStep::updateSearchString()
{
    std::shared_ptr<const KPPredicate> predicate = mFilterPredicate;
    const QString text = searchString();
    if (!text.isEmpty()) {
        // The search text is an argument, never part of the format.
        KPPredicateRef search = KPPredicate::predicateWithFormat(
            QStringLiteral("(version.caption CONTAINS[c] %@ OR version.videoClip.name CONTAINS[c] %@ OR ANY "
                           "version.owner.resources.shortIdentifier CONTAINS[c] %@)"),
            {text, text, text});
        predicate = mFilterPredicate ? KPCompoundPredicate::andPredicateWithSubpredicates({search, mFilterPredicate}) : search;
    }
    placeholderArrayController()->setFilterPredicate(predicate);
    placeholderArrayController()->rearrangeObjects();
}

void KXVideoResourceSelectionWizardStep::rowDidChange(const std::shared_ptr<KXResourceSelectionPlaceholder>& row,
                                                      const QString& key)
{
    // Only a changed mark concerns the base class; a changed file index goes straight to the
    // output, as the chosen resource is part of it.
    if (key == KXPlaceholderCheckKeyPath)
        markedStateDidChange(row);
    updateOutput();
}

void KXVideoResourceSelectionWizardStep::arrangedObjectsDidChange()
{
    KXTableWizardStepController::arrangedObjectsDidChange();
    updateOutput();
    updateStatusMessage();
}

// Keeps the leading descriptor alone, as a key and a direction; an empty list leaves the stored
// values untouched. The output is rebuilt because it is gathered from the arranged rows, whose
// order depends on the sorting.
void KXVideoResourceSelectionWizardStep::sortDescriptorsDidChange()
{
    const QList<KPSortDescriptor> descriptors = placeholderArrayController()->sortDescriptors();
    if (!descriptors.isEmpty()) {
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setString(descriptors.first().key(), kKXSortingKeyDefault);
        defaults.setBool(descriptors.first().ascending(), kKXSortingAscendingDefault);
    }
    updateOutput();
}

// Reads the arranged rows, so a marked row that the search hides drops out of the output and comes
// back when it is shown again. At least one marked version is needed to go on to the next step.
void KXVideoResourceSelectionWizardStep::updateOutput()
{
    QVariantList versions;
    QVariantList resources;
    KXResourceSelectionPlaceholder::appendMarkedRows(placeholderArrayController()->arrangedObjects(), versions, resources);
    const bool any = !versions.isEmpty();
    setOutput({{videoVersionsKey, versions}, {videoResourcesKey, resources}});
    setCanProceedToNextStep(any);
}

void KXVideoResourceSelectionWizardStep::updateStatusMessage()
{
    const qsizetype shown = placeholderArrayController()->arrangedObjects().size();
    const qsizetype total = placeholders().size();
    QColor fill;
    QString text;
    // Requires at least one row, so that 0 of 0 does not pass for a complete list. With 12 of 12
    // the label is hidden; 5 of 12 gives the count and the suffix; 0 of 12 gives the "No versions"
    // text.
    const bool all = total > 0 && shown >= total;
    if (all) {
        fill = QColor::fromRgbF(0.92f, 0.953f, 0.952f, 1.0f);
    } else {
        fill = QColor::fromHsvF(0.12f, 0.9f, 1.0f, 1.0f);
        if (total == 0)
            text = QStringLiteral("No versions in bin");
        else if (shown > 0)
            text = QStringLiteral("%1 of %2 versions %3").arg(shown).arg(total).arg(mStatusMessageSuffix);
        else
            text = QStringLiteral("No versions %1").arg(mStatusMessageSuffix);
    }
    if (mStatusMessageBox) {
        QPalette palette = mStatusMessageBox->palette();
        palette.setColor(QPalette::Window, fill);
        mStatusMessageBox->setPalette(palette);
    }
    if (mStatusMessageLabel) {
        mStatusMessageLabel->setText(text);
        mStatusMessageLabel->setHidden(all);
    }
}

// Collects the volumes that hold files of the arranged rows, each once, and lists them below the
// pop-up's title. mVolumeInfos is filled even without a menu, because changeVolumeSelection()
// looks its tags up there.
void KXVideoResourceSelectionWizardStep::updateVolumeSelectionMenu()
{
    QComboBox* menu = mVolumeSelectionPopUpButton;
    if (menu) {
        menu->setCurrentIndex(0);
        // Goes from the end because each removal shifts the entries after it; entry 0, the title,
        // stays.
        for (int i = menu->count() - 1; i >= 1; --i)
            menu->removeItem(i);
    }
    QSet<const KXVolume*> seen;
    mVolumeInfos.clear();
    for (const QVariant& value : placeholderArrayController()->arrangedObjects()) {
        const auto row = kpObjectFromValue<KXResourceSelectionPlaceholder>(value);
        const KXVersionRef version = row ? row->version() : nullptr;
        const KXResourceOwnerRef owner = version ? version->owner() : nullptr;
        for (const KXVideoResourceRef& resource : owner ? owner->videoResources() : QList<KXVideoResourceRef>())
            if (const KXVolumeRef volume = resource->volume(); volume && !seen.contains(volume.get())) {
                seen.insert(volume.get());
                mVolumeInfos.append(volume);
            }
    }
    // By label, so that the menu keeps one order.
    std::stable_sort(mVolumeInfos.begin(), mVolumeInfos.end(),
                     [](const KXVolumeRef& a, const KXVolumeRef& b) { return a->label() < b->label(); });
    if (!menu)
        return;
    auto* model = qobject_cast<QStandardItemModel*>(menu->model());
    // A tag is a position in the sorted list, so the sorting must be finished before the entries
    // are made, and the list must not change while they are shown.
    for (qsizetype tag = 0; tag < mVolumeInfos.size(); ++tag) {
        const KXVolumeRef& volume = mVolumeInfos[tag];
        // Refreshed first, so that the offline state and the label below are read from the updated
        // object.
        if (KPManagedObjectContext* context = volume->managedObjectContext())
            context->refreshObject(volume, true);
        const bool offline = kxVolumeIsOffline(volume);
        menu->addItem(QIcon(XMThumbnail::volumeIconWithSize(volume, QSize(48, 48))),
                      offline ? volume->label() + kKXOfflineSuffix : volume->label(), int(tag));
        // The entry just added is the last one. A disabled entry stays visible with its suffix but
        // cannot be chosen.
        if (offline && !mCanSelectOfflineResources && model)
            if (QStandardItem* item = model->item(menu->count() - 1))
                item->setEnabled(false);
    }
}

// Points each arranged row at its file on the chosen volume. Rows without a file there keep their
// choice, and rows hidden by the filter are not touched. A tag outside the current list is
// ignored.
void KXVideoResourceSelectionWizardStep::changeVolumeSelection(int tag)
{
    if (tag < 0 || tag >= mVolumeInfos.size())
        return;
    const KXVolume* volume = mVolumeInfos[tag].get();
    for (const QVariant& value : placeholderArrayController()->arrangedObjects()) {
        const auto row = kpObjectFromValue<KXResourceSelectionPlaceholder>(value);
        if (!row)
            continue;
        const QList<KXFileResourceRef> files = row->fileResources();
        // The loop does not stop at a match, so the last one counts: with files on volumes A, B
        // and B, choosing B ends at index 2.
        for (qsizetype i = 0; i < files.size(); ++i)
            if (kxVolumeOfFile(files[i]).get() == volume)
                row->setSelectedResourceIndex(quint64(i));
    }
    updateOutput();
}

// These are the identifiers from the layout's column list, without the check mark and "Media
// File", which therefore stay visible. A new column must be added here as well if it is to be
// hideable.
std::optional<QStringList> KXVideoResourceSelectionWizardStep::hideableColumnIdentifiers() const
{
    return QStringList{QStringLiteral("clipName"),
                       QStringLiteral("versionCaption"),
                       QStringLiteral("scene"),
                       QStringLiteral("take"),
                       QStringLiteral("shot"),
                       QStringLiteral("camera"),
                       QStringLiteral("numberOfResources"),
                       QStringLiteral("numberOfArchives"),
                       QStringLiteral("label"),
                       QStringLiteral("rating"),
                       QStringLiteral("flag"),
                       QStringLiteral("shootingDate")};
}

// Makes one entry per file in the order of fileResources(), since an entry's position is used as
// the row's selected index. A file that is no video resource still adds an empty path, so that the
// positions do not shift.
QList<KXResourceMenuItem> KXVideoResourceSelectionWizardStep::menuItemsForRow(const KXResourceSelectionPlaceholder& row) const
{
    const QList<KXFileResourceRef> files = row.fileResources();
    QList<KUPathRef> paths;
    paths.reserve(files.size());
    for (const KXFileResourceRef& file : files) {
        const auto video = std::dynamic_pointer_cast<KXVideoResource>(file);
        const KXVolumeRef volume = video ? video->volume() : nullptr;
        auto info =
            std::make_shared<KUVolumeInfo>(volume ? volume->mountPath() : QString(), volume ? volume->label() : QString());
        paths.append(KUPath::pathWithVolumeInfo(info, video ? video->relativePath() : QString(), false));
    }
    // All paths of the row go in together, and the titles are read back by the same positions.
    const KUPathShortener shortener(paths, true, true, true);
    const QList<KPAttributedString> titles = KUPathLabels(shortener).beautifiedPaths();
    QList<KXResourceMenuItem> items;
    items.reserve(files.size());
    for (qsizetype i = 0; i < files.size() && i < titles.size(); ++i) {
        const auto video = std::dynamic_pointer_cast<KXVideoResource>(files[i]);
        KXResourceMenuItem item;
        // The icons are attachments of the styled title; the pop-up shows its text.
        item.title = QString(titles[i].string()).remove(QChar(KPAttributedString::kAttachmentCharacter)).trimmed();
        item.toolTip = video ? video->relativePath() : QString();
        // A file gone from a mounted volume reads " (Missing)", one on an unmounted volume "
        // (Offline)". The suffix is added after the title was trimmed, which keeps its leading
        // space.
        if (!kxFileIsOnlineAndPresent(files[i])) {
            const QString suffix = kxVolumeIsOffline(kxVolumeOfFile(files[i])) ? kKXOfflineSuffix : kKXMissingSuffix;
            item.enabled = mCanSelectOfflineResources;
            item.title += suffix;
            item.toolTip += suffix;
        }
        items.append(item);
    }
    return items;
}

qint64 KXVideoResourceSelectionWizardStep::selectedByteCount(qsizetype* count) const
{
    // Works on the last output and not on the rows, so the size covers the marked rows that were
    // listed when updateOutput() last ran.
    return KXResourceSelectionPlaceholder::byteCountOfResources(output().value(videoResourcesKey).toList(), count);
}
