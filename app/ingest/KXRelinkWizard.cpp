/*
 * Lets a user point clips at copies of their files found under a chosen folder, then queues the
 * relink job. The wizard gathers the current folder's clips and puts them in a matching step. The
 * step walks the chosen folder on a detached thread, turns each file found into a candidate and
 * compares it with the clips by size, name and optionally the folders above. User defaults hold
 * the options: the view writes them, the step watches them and refilters or rematches. The step's
 * members are touched on the main thread, while the walk shares only a cancel flag with it. When
 * the wizard finishes, the ticked rows become primary resource IDs paired with new paths.
 */
#include "app/ingest/KXRelinkWizard.h"

#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "extensions/strings/KUStringPathHelper.h"
#include "jobs/engine/KXSubmitJobOperation.h"
#include "jobs/registration/KXRegisterRelinkJobsAndTasksOperation.h"
#include "logging/KLUsageLogger.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXHashInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "shared/library/KXSelectionController.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <thread>

KP_REGISTER_CLASS(KXRelinkCandidatePlaceholder, XBFilePlaceholder);
KP_REGISTER_CLASS(KXRelinkMatchingWizardStep, KXMatchingWizardStepController);
KP_REGISTER_CLASS(KXRelinkWizard, KXWizard);

namespace {

// Runs during static initialization, so the action target can start the wizard by class name and
// selector text. An object of another class is ignored by the cast.
const bool kxRelinkStartFunctionRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXRelinkWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXRelinkWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

// The stored number counts from zero, the title from one: a stored 1 reads "2 folders". matches()
// agrees, since it compares number + 2 components, which is these folders plus the file name.
QString kxRelinkFoldersAboveTitle(qint64 n)
{
    return QStringLiteral("Also match the %1 folders above the file").arg(n + 1);
}

// Builds the option bar and hands it to the base class, which makes the rest of the view around
// it. Returns null when the owner is not a relink step or the base view cannot be built, and
// create() then gives up on the step.
QWidget* kxBuildRelinkMatchingView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXRelinkMatchingWizardStep*>(&owner);
    if (!step)
        return nullptr;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    auto* bar = new QWidget;
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(0, 0, 0, 0);
    auto* folderRow = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("Choose…"), bar);
    choose->setObjectName(QStringLiteral("chooseButton"));
    folderRow->addWidget(choose);
    auto* folder = new QLabel(QStringLiteral("No folder chosen"), bar);
    folder->setObjectName(QStringLiteral("folderLabel"));
    folderRow->addWidget(folder, 1);
    auto* status = new QLabel(bar);
    status->setObjectName(QStringLiteral("scanStatusLabel"));
    folderRow->addWidget(status);
    auto* stop = new QPushButton(QStringLiteral("Stop"), bar);
    stop->setObjectName(QStringLiteral("stopButton"));
    // Hidden until startFileScanner() shows it; scanDidFinish() hides it again.
    stop->setHidden(true);
    folderRow->addWidget(stop);
    rows->addLayout(folderRow);

    auto* optionsRow = new QHBoxLayout;
    auto* mode = new QCheckBox(QStringLiteral("Only clips with missing files"), bar);
    mode->setObjectName(KXRelinkMatchingWizardStep::modeKey);
    // The state is set before the signal is connected, so merely building the view does not write
    // the default. The mode is stored as an integer, 1 for only clips with missing files and 0 for
    // all.
    mode->setChecked(defaults.integerForKey(KXRelinkMatchingWizardStep::modeKey) == 1);
    QObject::connect(mode, &QCheckBox::toggled, mode, [](bool on) {
        KPUserDefaults::standardUserDefaults().setInteger(on ? 1 : 0, KXRelinkMatchingWizardStep::modeKey);
    });
    optionsRow->addWidget(mode);
    optionsRow->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Replace missing file resources"),
                                                 KXRelinkMatchingWizardStep::replaceMissingResourcesKey, bar));
    // The title is built from the stored number here and refreshed by the spin box below, so that
    // both show the same count.
    auto* folders = kpUserDefaultsCheckBox(
        kxRelinkFoldersAboveTitle(defaults.integerForKey(KXRelinkMatchingWizardStep::matchByFoldersAboveNumberKey)),
        KXRelinkMatchingWizardStep::matchByFoldersAboveKey, bar);
    optionsRow->addWidget(folders);
    auto* number = new QSpinBox(bar);
    number->setObjectName(KXRelinkMatchingWizardStep::matchByFoldersAboveNumberKey);
    number->setAccessibleName(QStringLiteral("Folders above"));
    // Zero is allowed and still compares one folder, the one that directly holds the file.
    number->setRange(0, 64);
    number->setValue(int(defaults.integerForKey(KXRelinkMatchingWizardStep::matchByFoldersAboveNumberKey)));
    // Writing the default is what triggers the rematch, by way of defaultsDidChange(); the handler
    // itself only refreshes the title. It is connected after setValue(), so the initial value is
    // not written back.
    QObject::connect(number, &QSpinBox::valueChanged, number, [folders](int value) {
        KPUserDefaults::standardUserDefaults().setInteger(value, KXRelinkMatchingWizardStep::matchByFoldersAboveNumberKey);
        folders->setText(kxRelinkFoldersAboveTitle(value));
    });
    optionsRow->addWidget(number);
    optionsRow->addStretch(1);
    rows->addLayout(optionsRow);

    // The handlers hold the step by plain pointer, so these buttons must not be clicked once the
    // step is gone.
    QObject::connect(choose, &QPushButton::clicked, choose, [step] { step->chooseFolder(); });
    QObject::connect(stop, &QPushButton::clicked, stop, [step] { step->stopFileScanner(); });
    // Must happen before any scan starts, or the status text and the Stop button would not follow
    // it.
    step->setScanViews(folder, status, stop);
    QWidget* view = KXMatchingWizardStepController::buildMatchingView(*step, bar);
    if (view)
        view->setObjectName(QStringLiteral("KXRelinkMatchingWizardStep"));
    return view;
}

// The name has to equal the one create() passes to KPLayouts::load().
const KPLayoutRegistration kKXRelinkMatchingLayout("KXRelinkMatchingWizardStep", kxBuildRelinkMatchingView);

// Without a slash lastIndexOf() gives -1, so the cut starts at 0 and the whole text is returned. A
// path ending in a slash gives an empty name.
QString kxRelinkLastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

using KXRelinkKey = std::pair<qint64, QString>;
} // namespace

// The candidates.

std::shared_ptr<KXRelinkCandidatePlaceholder> KXRelinkCandidatePlaceholder::placeholderWithEntry(const KXRelinkScanEntry& entry)
{
    auto placeholder = std::make_shared<KXRelinkCandidatePlaceholder>();
    placeholder->setPath(entry.path);
    placeholder->setFolderPath(entry.folderPath());
    // Stored as a qlonglong, which resourceOwnerMatchesObject() reads back with toLongLong().
    placeholder->setFileSize(QVariant(qlonglong(entry.size)));
    return placeholder;
}

// Only the display name differs from the base class; every other key is answered there.
QVariant KXRelinkCandidatePlaceholder::valueForKey(const QString& key) const
{
    if (key == QLatin1String("displayName"))
        return folderPath();
    return XBFilePlaceholder::valueForKey(key);
}

// The rules.

KXRelinkClipKeys KXRelinkRules::keysForResourceOwner(const KXResourceOwnerRef& owner)
{
    KXRelinkClipKeys keys;
    if (!owner)
        return keys;
    for (const KXFileResourceRef& file : owner->resources()) {
        // Sizes of all files are collected, not just those of videos, because areDuplicates()
        // compares them. A file of unknown size adds nothing here, but a video without a size is
        // still listed below and then blocks any match.
        if (const std::optional<qint64> size = file->fileSize())
            keys.fileSizes.append(*size);
        if (const auto video = std::dynamic_pointer_cast<KXVideoResource>(file))
            keys.videos.append({file->fileSize(), kxRelinkLastComponent(video->relativePath()), video->absoluteFilePath()});
    }
    const QList<KXHashInfoRef> hashes = owner->hashInfos();
    // True for a clip with no hashes at all, as all_of is on an empty list. The step keeps such
    // clips out earlier, in shouldCreatePlaceholderForResourceOwner().
    keys.everyHashHasSHA1 = std::all_of(hashes.cbegin(), hashes.cend(),
                                        [](const KXHashInfoRef& hash) { return hash && !hash->sha1().isEmpty(); });
    return keys;
}

// Tells whether the candidate can stand in for the clip's video files. Every video must agree in
// size and name, so a clip whose videos have different names or sizes matches no file. The SHA-1
// test only asks that the clip has the values; the candidate's content is not read here.
bool KXRelinkRules::matches(const KXRelinkClipKeys& clip, const KXRelinkScanEntry& candidate, const Settings& settings)
{
    // A clip without video files has nothing to compare: it matches nothing.
    if (clip.videos.isEmpty())
        return false;
    const QString name = kxRelinkLastComponent(candidate.path);
    // A video that already sits at the candidate's path rules the candidate out, so a clip is
    // never relinked to the file it has.
    for (const KXRelinkClipKeys::Video& video : clip.videos)
        if (!video.size || *video.size != candidate.size || video.name != name || video.absolutePath == candidate.path)
            return false;
    if (!clip.everyHashHasSHA1)
        return false;
    if (!settings.matchByFoldersAbove)
        return true;
    // The number + 2 components are the folders and the file name. With number 1 and the candidate
    // /new/day1/cam/A.mov the last three components are day1, cam and A.mov, so a clip at
    // /old/day1/cam/A.mov passes and one at /old/day2/cam/A.mov does not.
    const QString suffix =
        KUStringPathHelper::stringByPreservingLastPathComponents(candidate.path, quint64(settings.foldersAboveNumber + 2));
    // One fitting video is enough here, unlike the size and name test above, which all of them
    // must pass.
    return std::any_of(clip.videos.cbegin(), clip.videos.cend(),
                       [&](const KXRelinkClipKeys::Video& video) { return video.absolutePath.endsWith(suffix); });
}

// Two clips are duplicates when they share some file size and some video file name. The size may
// belong to any file, not necessarily to the video with the shared name. The test gives the same
// answer with the arguments swapped.
bool KXRelinkRules::areDuplicates(const KXRelinkClipKeys& a, const KXRelinkClipKeys& b)
{
    const bool sameSize =
        std::any_of(a.fileSizes.cbegin(), a.fileSizes.cend(), [&](qint64 size) { return b.fileSizes.contains(size); });
    if (!sameSize)
        return false;
    for (const KXRelinkClipKeys::Video& first : a.videos)
        for (const KXRelinkClipKeys::Video& second : b.videos)
            if (first.name == second.name)
                return true;
    return false;
}

KXRelinkRules::CandidateIndex KXRelinkRules::candidateIndex(const std::vector<KXRelinkScanEntry>& candidates)
{
    CandidateIndex index;
    index.reserve(qsizetype(candidates.size()));
    for (size_t i = 0; i < candidates.size(); ++i)
        index[{candidates[i].size, kxRelinkLastComponent(candidates[i].path)}].push_back(qsizetype(i));
    return index;
}

// Builds an index for this one call. A caller that matches the same candidates repeatedly should
// keep its own index and use the overload below, as the step does.
std::vector<std::vector<qsizetype>> KXRelinkRules::matchingIndices(const std::vector<KXRelinkClipKeys>& clips,
                                                                   const std::vector<KXRelinkScanEntry>& candidates,
                                                                   const Settings& settings)
{
    return matchingIndices(clips, candidates, candidateIndex(candidates), settings);
}

// The result has one list per clip, in clip order, and the list stays empty for a clip without
// matches. The index must have been built from the same candidates, because its numbers are used
// to subscript them unchecked.
std::vector<std::vector<qsizetype>> KXRelinkRules::matchingIndices(const std::vector<KXRelinkClipKeys>& clips,
                                                                   const std::vector<KXRelinkScanEntry>& candidates,
                                                                   const CandidateIndex& index, const Settings& settings)
{
    // Every video file of a match has the candidate's size and name, so the first one's pair
    // finds all of a clip's possible candidates; the full rule then filters them.
    std::vector<std::vector<qsizetype>> found(clips.size());
    for (size_t row = 0; row < clips.size(); ++row) {
        const KXRelinkClipKeys& clip = clips[row];
        // A first video without a size could not pass matches() either, so skipping the clip loses
        // nothing.
        if (clip.videos.isEmpty() || !clip.videos.first().size)
            continue;
        const auto hit = index.constFind({*clip.videos.first().size, clip.videos.first().name});
        if (hit == index.cend())
            continue;
        for (qsizetype candidate : *hit)
            if (matches(clip, candidates[size_t(candidate)], settings))
                found[row].push_back(candidate);
    }
    return found;
}

// Flags every row that has at least one duplicate, the earlier row as well as the later one.
std::vector<bool> KXRelinkRules::duplicates(const std::vector<KXRelinkClipKeys>& clips)
{
    // Duplicates share a video file name: only rows under one name are compared.
    QHash<QString, std::vector<size_t>> byName;
    for (size_t row = 0; row < clips.size(); ++row) {
        // The set puts a row under each name once. A clip with two videos of the same name would
        // otherwise be listed twice, be compared with itself and be flagged as its own duplicate.
        QSet<QString> names;
        for (const KXRelinkClipKeys::Video& video : clips[row].videos)
            names.insert(video.name);
        for (const QString& name : std::as_const(names))
            byName[name].push_back(row);
    }
    std::vector<bool> flags(clips.size(), false);
    // A pair is skipped only when both rows are flagged already. If one is still open the
    // comparison has to run, since it may be that row's only duplicate.
    for (const std::vector<size_t>& rows : std::as_const(byName))
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = i + 1; j < rows.size(); ++j)
                if ((!flags[rows[i]] || !flags[rows[j]]) && areDuplicates(clips[rows[j]], clips[rows[i]]))
                    flags[rows[i]] = flags[rows[j]] = true;
    return flags;
}

// The step.

struct KXRelinkMatchingWizardStep::Scan
{
    // Set on the main thread and read by the worker during the walk, hence atomic.
    std::atomic<bool> cancel{false};
};

void KXRelinkMatchingWizardStep::registerDefaults()
{
    KPUserDefaults::standardUserDefaults().registerDefaults({{matchByFoldersAboveKey, false},
                                                             {matchByFoldersAboveNumberKey, qlonglong(1)},
                                                             {modeKey, qlonglong(0)},
                                                             {replaceMissingResourcesKey, false}});
}

// Builds a ready step in a fixed order. The defaults are registered before the layout loads,
// because the view reads them while it is built. The settings are adapted to the clips before the
// observed values are recorded, so that this adaptation does not later count as a change made by
// the user.
std::shared_ptr<KXRelinkMatchingWizardStep> KXRelinkMatchingWizardStep::create(const QList<KXResourceOwnerRef>& owners)
{
    registerDefaults();
    auto step = std::make_shared<KXRelinkMatchingWizardStep>();
    step->initWithResourceOwners(owners);
    QWidget* loaded = KPLayouts::load(QStringLiteral("KXRelinkMatchingWizardStep"), *step);
    if (!loaded)
        return nullptr;
    step->setView(loaded);
    // The clip name comes last and so only orders rows that the base class's sorting leaves equal.
    QList<KPSortDescriptor> sort = step->defaultSortDescriptors();
    sort.append(KPSortDescriptor(QStringLiteral("resourceOwner.name")));
    step->placeholderArrayController()->setSortDescriptors(sort);
    step->updateDefaultSettings();
    // The baseline for defaultsDidChange(), taken before observation begins.
    step->mObservedDefaults = step->observedDefaults();
    step->observeUserDefaults();
    step->updateFilterPredicate();
    step->updateSelectability();
    return step;
}

// The worker is detached and nobody waits for it, so it is told to end early. Its remaining main
// thread calls find the weak pointer expired and do nothing.
KXRelinkMatchingWizardStep::~KXRelinkMatchingWizardStep()
{
    if (mScan)
        mScan->cancel = true;
}

// Reads a clip on first request and keeps the result under the owner's address. Entries are not
// refreshed, so changes to a clip's files during the step go unnoticed.
KXRelinkClipKeys KXRelinkMatchingWizardStep::keys(const KXResourceOwnerRef& owner) const
{
    if (!owner)
        return {};
    auto found = mKeys.constFind(owner.get());
    if (found == mKeys.cend())
        found = mKeys.insert(owner.get(), KXRelinkRules::keysForResourceOwner(owner));
    return *found;
}

KXRelinkRules::Settings KXRelinkMatchingWizardStep::settings() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    return {defaults.boolForKey(matchByFoldersAboveKey), defaults.integerForKey(matchByFoldersAboveNumberKey)};
}

// Decides which clips get a row, and notes why others were left out so that startWizard() can tell
// the user. The notes are mutable members because this method is const. A sequence without any
// hash sets only the checksum note, as that test comes first.
bool KXRelinkMatchingWizardStep::shouldCreatePlaceholderForResourceOwner(const KXResourceOwnerRef& owner) const
{
    if (!owner)
        return false;
    if (owner->hashInfos().isEmpty()) {
        mSomeOwnersHaveNoChecksum = true;
        return false;
    }
    for (const KXVideoResourceRef& video : owner->videoResources())
        if (video->isSequence()) {
            mSomeOwnersAreSequences = true;
            return false;
        }
    return true;
}

// Tests a single pair by rebuilding the scan entry from the placeholder. matches() looks only at
// the path and size, not at the third value.
bool KXRelinkMatchingWizardStep::resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const
{
    const auto file = kpObjectFromValue<XBFilePlaceholder>(candidate);
    if (!file)
        return false;
    return KXRelinkRules::matches(
        keys(owner), {file->path(), file->fileSize().toLongLong(), file->path().size() - file->folderPath().size()},
        settings());
}

bool KXRelinkMatchingWizardStep::resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& later,
                                                                         const KXResourceOwnerRef& earlier) const
{
    return KXRelinkRules::areDuplicates(keys(later), keys(earlier));
}

// Matches all rows in one pass through the index instead of testing each clip against each
// candidate. The returned positions refer to mEntries and are valid for the candidate list only
// because both are filled in the same order. If their sizes differ, the base class does the
// matching.
std::vector<std::vector<qsizetype>>
KXRelinkMatchingWizardStep::matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const
{
    // The entries stand beside the candidates in the same order.
    if (qsizetype(mEntries.size()) != matchCandidates().size())
        return KXMatchingWizardStepController::matchingCandidateIndices(owners);
    std::vector<KXRelinkClipKeys> clips;
    clips.reserve(size_t(owners.size()));
    for (const KXResourceOwnerRef& owner : owners)
        clips.push_back(keys(owner));
    // Built on first use and kept, so a change of the folder options rematches without indexing
    // again. Every change to mEntries has to reset it.
    if (!mIndex)
        mIndex = KXRelinkRules::candidateIndex(mEntries);
    return KXRelinkRules::matchingIndices(clips, mEntries, *mIndex, settings());
}

// Applies the same rule as resourceOwnerIsDuplicateToResourceOwner(), but to all rows at once and
// grouped by name.
std::vector<bool> KXRelinkMatchingWizardStep::duplicateFlags(const QList<KXResourceOwnerRef>& rows) const
{
    std::vector<KXRelinkClipKeys> clips;
    clips.reserve(size_t(rows.size()));
    for (const KXResourceOwnerRef& owner : rows)
        clips.push_back(keys(owner));
    return KXRelinkRules::duplicates(clips);
}

// Mode 1 keeps only the rows whose clip misses files; any other value removes the filter.
void KXRelinkMatchingWizardStep::updateFilterPredicate()
{
    if (KPUserDefaults::standardUserDefaults().integerForKey(modeKey) == 1)
        setFilterPredicate(KPPredicate::predicateWithFormat(QStringLiteral("resourceOwner.numberOfMissingResources > 0")));
    else
        setFilterPredicate(nullptr);
    updateSearchString();
}

// One clip with missing files is enough to register the missing files mode and the replace option
// as defaults, so the loop stops at the first. Without such a clip the values from
// registerDefaults() remain.
void KXRelinkMatchingWizardStep::updateDefaultSettings()
{
    for (const auto& placeholder : placeholders()) {
        const auto row = std::dynamic_pointer_cast<KXMatchingPlaceholder>(placeholder);
        const KXResourceOwnerRef owner = row ? row->resourceOwner() : nullptr;
        if (owner && owner->numberOfMissingResources() > 0) {
            KPUserDefaults::standardUserDefaults().registerDefaults(
                {{modeKey, qlonglong(1)}, {replaceMissingResourcesKey, true}});
            return;
        }
    }
}

// The order is fixed: folder test, number of folders, mode, replace option. defaultsDidChange()
// addresses the values by these positions.
QVariantList KXRelinkMatchingWizardStep::observedDefaults() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    return {defaults.boolForKey(matchByFoldersAboveKey), defaults.integerForKey(matchByFoldersAboveNumberKey),
            defaults.integerForKey(modeKey), defaults.boolForKey(replaceMissingResourcesKey)};
}

// The change body is empty because the output is not stored here; the call only tells observers of
// the key to read it again.
void KXRelinkMatchingWizardStep::announceOutput()
{
    changeValueForKey(outputKey, [] {});
}

// Compares the four options with the last known values and does only the work that the change
// needs. A new mode refilters, a new folder option rematches, and a changed replace option just
// announces the output. Defaults that are not among the four leave the list equal and end the call
// at once.
void KXRelinkMatchingWizardStep::defaultsDidChange()
{
    const QVariantList now = observedDefaults();
    if (now == mObservedDefaults)
        return;
    const QVariantList before = mObservedDefaults;
    mObservedDefaults = now;
    if (now.value(2) != before.value(2)) {
        // The replace option's default follows the mode. Switching the mode from 0 to 1 registers
        // it as true, switching back registers it as false.
        KPUserDefaults::standardUserDefaults().registerDefaults({{replaceMissingResourcesKey, now.value(2).toLongLong() == 1}});
        // Read again because the registration may have altered the replace option, which would
        // otherwise look like a new change on the next call.
        mObservedDefaults = observedDefaults();
        updateFilterPredicate();
    } else if (now.value(0) != before.value(0) || now.value(1) != before.value(1)) {
        rematch();
    }
    announceOutput();
}

void KXRelinkMatchingWizardStep::chooseFolder(QObject*)
{
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Relink Files from Folder");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = false;
    // Opens at the folder used last, which is stored below once the user accepts one.
    options.directory = KPUserDefaults::standardUserDefaults().stringForKey(pathKey);
    QWidget* window = view() ? view()->window() : nullptr;
    // The step may be gone by the time the panel is answered, so the handler holds it weakly.
    std::weak_ptr<KPObject> weak = weak_from_this();
    KPPresenter::shared().presentOpenPanel(options, window, [weak](const KPPanelResult& result) {
        const auto self = std::dynamic_pointer_cast<KXRelinkMatchingWizardStep>(weak.lock());
        if (!self || result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        const QString path = QFileInfo(result.paths.first()).absoluteFilePath();
        KPUserDefaults::standardUserDefaults().setString(path, pathKey);
        // The folder has to be set before the scan starts, since startFileScanner() takes its root
        // from it.
        self->setFolderURL(path);
        self->startFileScanner();
    });
}

// Only records and shows the folder; it starts no scan. A non-empty folder also switches the
// wizard's title from choosing to reviewing.
void KXRelinkMatchingWizardStep::setFolderURL(const QString& path)
{
    mFolderURL = path;
    if (mFolderLabel)
        mFolderLabel->setText(path.isEmpty() ? QStringLiteral("No folder chosen") : path);
}

// The step does not own these views. They are held in QPointers, which turn null when a widget is
// destroyed, so each use checks first.
void KXRelinkMatchingWizardStep::setScanViews(QLabel* folder, QLabel* status, QPushButton* stop)
{
    mFolderLabel = folder;
    mScanStatusLabel = status;
    mStopButton = stop;
}

void KXRelinkMatchingWizardStep::setScanStatusText(const QString& text)
{
    mScanStatusText = text;
    if (mScanStatusLabel)
        mScanStatusLabel->setText(text);
}

// Starts a new walk with an empty candidate list. A walk still running is cancelled, and since
// mScan is replaced right after, its results are dropped rather than matched.
void KXRelinkMatchingWizardStep::startFileScanner()
{
    stopFileScanner();
    mEntries.clear();
    mIndex.reset();
    setMatchCandidates({});
    // Rematching against the empty list removes the previous folder's matches while the new walk
    // runs.
    rematch();
    auto scan = std::make_shared<Scan>();
    mScan = scan;
    setScanStatusText(QStringLiteral("Scanning…"));
    if (mStopButton)
        mStopButton->setHidden(false);
    std::weak_ptr<KPObject> weak = weak_from_this();
    // Copied for the worker, because mFolderURL may change on the main thread during the walk.
    const QString root = mFolderURL;
    std::thread([weak, scan, root] {
        // Called on the worker, so it passes the count to the main thread. The weak pointer is
        // locked only there, which also keeps the step from being destroyed on the worker.
        const auto progress = [weak, scan](qint64 entries) {
            KPMainThread::perform([weak, scan, entries] {
                const auto self = std::dynamic_pointer_cast<KXRelinkMatchingWizardStep>(weak.lock());
                // Drops reports of a walk that has been replaced or has already finished.
                if (self && self->mScan == scan)
                    self->setScanStatusText(
                        QStringLiteral("Scanning… %1 files").arg(QLocale(QLocale::English).toString(entries)));
            });
        };
        auto entries =
            std::make_shared<std::vector<KXRelinkScanEntry>>(KXRelinkFileScanner::scan(root, &scan->cancel, progress));
        KPMainThread::perform([weak, scan, entries] {
            const auto self = std::dynamic_pointer_cast<KXRelinkMatchingWizardStep>(weak.lock());
            // A walk stopped by the user still passes, since stopFileScanner() leaves mScan in
            // place; one replaced by a newer walk does not.
            if (self && self->mScan == scan)
                self->scanDidFinish(std::move(*entries));
        });
    }).detach();
}

// Only asks the walk to end. mScan stays set, so isScanning() remains true until scanDidFinish()
// has run.
void KXRelinkMatchingWizardStep::stopFileScanner()
{
    if (!mScan)
        return;
    // The walk ends at its next entry; what it found so far is matched.
    mScan->cancel = true;
}

void KXRelinkMatchingWizardStep::scanDidFinish(std::vector<KXRelinkScanEntry> entries)
{
    // Must be read before the reset below, which drops the step's hold on the flag.
    const bool cancelled = mScan && mScan->cancel.load();
    mScan.reset();
    if (mStopButton)
        mStopButton->setHidden(true);
    const qsizetype count = qsizetype(entries.size());
    mEntries.clear();
    mIndex.reset();
    setMatchCandidates({});
    addEntriesToMatchCandidates(entries);
    // A count of 1234 reads "1,234 files", or "Stopped: 1,234 files" after a cancelled walk. The
    // English locale fixes the grouping whatever the system language.
    setScanStatusText(QStringLiteral("%1%2 files")
                          .arg(cancelled ? QStringLiteral("Stopped: ") : QString(), QLocale(QLocale::English).toString(count)));
    // The rows are matched first, so that observers of the output and the finished handler both
    // see the new matches.
    rematch();
    announceOutput();
    if (mScanFinished)
        mScanFinished();
}

// Adds to the candidates already present and blocks until the walk ends. It does not rematch.
void KXRelinkMatchingWizardStep::addFilesFromFolderURL(const QString& path)
{
    addEntriesToMatchCandidates(KXRelinkFileScanner::scan(path));
}

void KXRelinkMatchingWizardStep::addEntriesToMatchCandidates(const std::vector<KXRelinkScanEntry>& entries)
{
    QVariantList candidates = matchCandidates();
    setMatchCandidates({});
    candidates.reserve(candidates.size() + qsizetype(entries.size()));
    for (const KXRelinkScanEntry& entry : entries)
        candidates.append(kpObjectValue(KXRelinkCandidatePlaceholder::placeholderWithEntry(entry)));
    // The entries grow by the same files in the same order as the candidates, and before the
    // longer list is set, so the sizes agree again when the controller receives it.
    mEntries.insert(mEntries.end(), entries.begin(), entries.end());
    mIndex.reset();
    setMatchCandidates(candidates);
}

// Copies and sets the whole list for one file, so many files are better added through
// addEntriesToMatchCandidates().
void KXRelinkMatchingWizardStep::addObjectToMatchCandidates(const KXRelinkScanEntry& entry)
{
    QVariantList candidates = matchCandidates();
    candidates.append(kpObjectValue(KXRelinkCandidatePlaceholder::placeholderWithEntry(entry)));
    mEntries.push_back(entry);
    mIndex.reset();
    setMatchCandidates(candidates);
}

// Supplies the subtitle's count of clips whose missing files would be replaced. Any enabled state
// other than 0 counts as selected.
qint64 KXRelinkMatchingWizardStep::numberOfSelectedPlaceholdersWithMissingResources() const
{
    qint64 count = 0;
    for (const KXMatchingPlaceholderRef& row : matchingPlaceholders()) {
        const KXResourceOwnerRef owner = row->resourceOwner();
        if (row->enabled() != 0 && owner && owner->numberOfMissingResources() > 0)
            ++count;
    }
    return count;
}

// Everything is cleared first; in the other order the new ticks would be lost.
void KXRelinkMatchingWizardStep::markOnlySelected()
{
    unmarkAll();
    markSelected();
}

// Ticks every row outside the selection, whatever its earlier state, and clears the selected ones.
void KXRelinkMatchingWizardStep::unmarkOnlySelected()
{
    markAll();
    unmarkSelected();
}

// The wizard.

KXRelinkWizard::KXRelinkWizard(std::shared_ptr<KXSelectionController> selection) : mSelection(std::move(selection)) {}

// Others may hold the panel through wizardPanelController() and keep it longer than the wizard, so
// its delegate is cleared.
KXRelinkWizard::~KXRelinkWizard()
{
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

// Uses the selection given to the constructor, or the shared one when there was none.
KXSelectionController& KXRelinkWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

// The step has judged all clips by the time prepareWizard() returns, so both notes are final here.
// The two alerts can follow one another, and neither keeps the panel from opening with the
// remaining clips.
void KXRelinkWizard::startWizard(QObject*)
{
    if (!prepareWizard())
        return;
    if (mMatchingStep->someOwnersHaveNoChecksum()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Missing Checksums");
        alert.informativeText = QStringLiteral("Some clips have no checksum, they can't be relinked.");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().runModalAlert(alert);
    }
    if (mMatchingStep->someOwnersAreSequences()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("File Sequences not supported");
        alert.informativeText = QStringLiteral("Some clips are file sequences, they can't be relinked.");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().runModalAlert(alert);
    }
    mPanel->showPanel();
}

// Collects the current folder's clips and the IDs that the job will need. The name and IDs are
// stored only after the question about large folders, so cancelling leaves the earlier ones
// unchanged.
bool KXRelinkWizard::prepareWizard()
{
    KXSelectionController& selection = this->selection();
    const KXFolderRef folder = selection.currentFolder();
    if (!folder || !selection.mainContext())
        return false;
    QList<KXResourceOwnerRef> owners;
    for (const KXVideoClipRef& clip : folder->videoClips())
        owners.append(clip);
    // A folder with exactly 1500 clips goes through without the question; 1501 clips bring it up.
    if (owners.size() > largeFolderOwnerCount) {
        KPAlert alert;
        alert.messageText = QStringLiteral("Selected folder is quite large");
        alert.informativeText =
            QStringLiteral("Relinking large folders may take some time, are you sure you want to continue?");
        alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Relink anyway")};
        // Index 0 is Cancel, so Escape declines. Only the second button continues.
        alert.escapeButton = 0;
        if (KPPresenter::shared().runModalAlert(alert) != KPAlertSecondButtonReturn)
            return false;
    }
    mBinName = folder->name();
    mMediaBinObjectID = KUManagedObjectCopying::permanentObjectID(folder);
    const KXFolderRef project = selection.currentProject();
    const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
    // A missing project is no error: the ID is left empty and the wizard goes on.
    mProjectObjectID = info ? KUManagedObjectCopying::permanentObjectID(info) : KPManagedObjectID();
    return prepareWizardWithOwners(owners);
}

// Creates the panel and the step together. If either fails both are dropped, so that
// modalOperations() and the titles find no half-built wizard. The wizard must be owned by a
// shared_ptr, because shared_from_this() passes it on as the delegate.
bool KXRelinkWizard::prepareWizardWithOwners(const QList<KXResourceOwnerRef>& owners)
{
    mPanel = KXWizardPanelController::create();
    mMatchingStep = KXRelinkMatchingWizardStep::create(owners);
    if (!mPanel || !mMatchingStep) {
        mPanel.reset();
        mMatchingStep.reset();
        return false;
    }
    mPanel->setDelegate(std::static_pointer_cast<KXRelinkWizard>(shared_from_this()));
    mMatchingStep->setFinishButtonTitle(QStringLiteral("Start Relink"));
    mPanel->addStepController(mMatchingStep);
    return true;
}

// Announces that this wizard supplies modalOperations(); all other operations are left to the base
// class.
bool KXRelinkWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    if (operation == KXWizardDelegateOperation::ModalOperations)
        return true;
    return KXWizard::respondsToWizardOperation(operation);
}

QString KXRelinkWizard::wizardTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (!step || step != mMatchingStep.get())
        return QString();
    // The title depends on whether a folder has been chosen, not on whether the scan has finished.
    return mMatchingStep->folderURL().isEmpty() ? QStringLiteral("Choose Files for Relink with %1").arg(mBinName)
                                                : QStringLiteral("Review Matched Files for Relink with %1").arg(mBinName);
}

// Empty while nothing is ticked. With 2 of 5 rows ticked it begins "Relinking 2 of 5 clips"; the
// plural follows the total, not the ticked number.
QString KXRelinkWizard::wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (!step || step != mMatchingStep.get())
        return QString();
    const qint64 selected = mMatchingStep->numberOfSelectedPlaceholders();
    if (selected < 1)
        return QString();
    const qint64 all = mMatchingStep->numberOfPlaceholders();
    QString text = QStringLiteral("Relinking %1 of %2 clip%3").arg(selected).arg(all).arg(all == 1 ? "" : "s");
    if (KPUserDefaults::standardUserDefaults().boolForKey(KXRelinkMatchingWizardStep::replaceMissingResourcesKey)) {
        const qint64 missing = mMatchingStep->numberOfSelectedPlaceholdersWithMissingResources();
        text += QStringLiteral(", replacing any mising file resource of %1 clip%2.").arg(missing).arg(missing == 1 ? "" : "s");
    } else {
        text += QLatin1Char('.');
    }
    return text;
}

// Turns the ticked rows into two operations: one registers the job and its tasks, the other
// submits what the first provides. Without a step there is nothing to run.
QList<std::shared_ptr<KPOperation>> KXRelinkWizard::modalOperations()
{
    if (!mMatchingStep)
        return {};
    KXObjectIDList resources;
    QStringList paths;
    for (const QVariant& value :
         mMatchingStep->output().value(KXMatchingWizardStepController::selectedPlaceholdersKey).toList()) {
        const auto row = kpObjectFromValue<KXMatchingPlaceholder>(value);
        const KXResourceOwnerRef owner = row ? row->effectiveResourceOwner() : nullptr;
        const auto candidate = row ? kpObjectFromValue<XBFilePlaceholder>(row->matchedObject()) : nullptr;
        const KXVideoResourceRef primary = owner ? owner->primaryResource() : nullptr;
        // A row without a primary video resource or a matched file is skipped before either list
        // grows. The lists must stay equally long, as position n in one belongs to position n in
        // the other.
        if (!primary || !candidate)
            continue;
        resources.append(KUManagedObjectCopying::permanentObjectID(primary));
        paths.append(candidate->path());
    }
    // Read when the operations are made, so the option's latest state applies.
    const bool replaceMissing =
        KPUserDefaults::standardUserDefaults().boolForKey(KXRelinkMatchingWizardStep::replaceMissingResourcesKey);
    auto registration = std::make_shared<KXRegisterRelinkJobsAndTasksOperation>(
        resources, mProjectObjectID, mMatchingStep->folderURL(), mMediaBinObjectID, paths, replaceMissing);
    // Submission takes its job from the registration, so both must refer to the same object.
    const std::shared_ptr<KXSubmitJobOperation> submit = KXSubmitJobOperation::operationWithJobProviderOperation(registration);
    KLUsageLogger::sharedUsageLogger().logUsageForKey(QStringLiteral("relink"));
    return {registration, submit};
}
