/*
 * Matches the events of chosen EDL files against the clips of the current folder and turns matched
 * events into trimmed copies of the clips' original versions in a new bin. The wizard gathers the
 * clips and builds a panel with one step; the step reads the files, offers their events as match
 * candidates and compares them under options kept in the user defaults. When the panel finishes,
 * the wizard turns the output rows into orders, creates the bin in the main context and queues an
 * operation. That operation copies the versions in its own context, working from object IDs, then
 * selects the bin on the main thread.
 */
#include "app/ingest/KXEDLImport.h"

#include "app/browser/KXFolderCreationNotification.h"
#include "app/ingest/KXLogImportWizards.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "jobs/engine/dispatch/KXOperationManager.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "shared/library/KXLibraryHelper.h"
#include "shared/library/KXSelectionController.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>

KP_REGISTER_CLASS(KXEDLMatchingVideoClipWizardStep, KXMatchingWizardStepController);
KP_REGISTER_ABSTRACT_CLASS(KXEDLImportOperation, KXRegistrationOperation);
KP_REGISTER_CLASS(KXEDLImportWizard, KXWizard);

namespace {
using EDLStep = KXEDLMatchingVideoClipWizardStep;

// The constant exists so that the lambda runs during static initialisation and the start function
// is registered before anyone can ask for it. The dynamic_cast makes the start function do nothing
// for an object of another class.
const bool kxEDLStartFunctionRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXEDLImportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXEDLImportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

void kxLogError(const QString& message, const char* className)
{
    KULogger::logMessage(message, 0, QStringLiteral("error"), QStringLiteral("xandorack"),
                         QVariantMap{{QStringLiteral("class"), QString::fromLatin1(className)}}, false);
}

// The position in this table is what gets stored under fpsIndexKey and later handed to
// kxEDLRateForFpsIndex. Reordering or inserting titles would therefore change the meaning of a
// stored choice; the 0 to 10 check below also has to follow the number of entries.
const char* const kxFpsTitles[] = {"23.976", "24", "25",          "29.97",      "30",        "50",
                                   "59.94",  "60", "23.976 drop", "29.97 drop", "59.94 drop"};

// Builds the option bar and passes it to the base class, which makes the full matching view around
// it. Any owner other than this step yields null, which create() in turn treats as a failed load.
QWidget* kxBuildEDLMatchingView(KPResponder& owner)
{
    auto* step = dynamic_cast<EDLStep*>(&owner);
    if (!step)
        return nullptr;
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choose = new QPushButton(QStringLiteral("Choose EDL…"), bar);
    choose->setObjectName(QStringLiteral("chooseButton"));
    layout->addWidget(choose);
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Timecode"), EDLStep::matchByTimecodeKey, bar));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Clip name"), EDLStep::matchByClipNameKey, bar));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Reel name"), EDLStep::matchByReelNameKey, bar));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Out point inclusive"), EDLStep::inOutPointInclusiveKey, bar));
    // The rate of lists that state none.
    auto* custom = new QWidget(bar);
    custom->setObjectName(QStringLiteral("customFpsControls"));
    auto* customLayout = new QHBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    auto* customLabel = new QLabel(QStringLiteral("EDL frame rate:"), custom);
    customLayout->addWidget(customLabel);
    auto* rates = new QComboBox(custom);
    rates->setObjectName(EDLStep::fpsIndexKey);
    rates->setAccessibleName(QStringLiteral("EDL frame rate"));
    for (const char* title : kxFpsTitles)
        rates->addItem(QString::fromLatin1(title));
    const qint64 index = KPUserDefaults::standardUserDefaults().integerForKey(EDLStep::fpsIndexKey);
    // An index outside the table shows the first title instead. The change handler is connected
    // after this call, so setting up the box does not write to the defaults; a later choice by the
    // user does.
    rates->setCurrentIndex(index >= 0 && index <= 10 ? int(index) : 0);
    QObject::connect(rates, &QComboBox::currentIndexChanged, rates,
                     [](int value) { KPUserDefaults::standardUserDefaults().setInteger(value, EDLStep::fpsIndexKey); });
    customLayout->addWidget(rates);
    custom->setVisible(step->edlNeedsCustomFps());
    layout->addWidget(custom);
    auto* files = new QLabel(bar);
    files->setObjectName(QStringLiteral("fileStatusLabel"));
    layout->addWidget(files, 1);
    QObject::connect(choose, &QPushButton::clicked, choose, [step] { step->chooseEDLs(); });
    // The step keeps these two widgets because their content depends on the files: loadEDLEvents
    // sets the label text, and setEdlNeedsCustomFps shows or hides the rate controls.
    step->setFileStatusLabel(files);
    step->setCustomFpsControls(custom);
    QWidget* view = KXMatchingWizardStepController::buildMatchingView(*step, bar);
    if (view)
        view->setObjectName(QStringLiteral("KXEDLMatchingVideoClipWizardStep"));
    return view;
}

// The name has to equal the one create() passes to KPLayouts::load, or the step gets no view.
const KPLayoutRegistration kKXEDLMatchingLayout("KXEDLMatchingVideoClipWizardStep", kxBuildEDLMatchingView);

// Cuts a path down to its last component without the last extension: "day1/A001.v2.mov" gives
// "A001.v2". Only a forward slash separates components. The test for a dot beyond position 0 keeps
// a name such as ".take" whole instead of making it empty.
QString kxStem(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    QString last = slash >= 0 ? name.mid(slash + 1) : name;
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        last.truncate(dot);
    return last;
}

// The event's clip name as compared: without extension, blanks around it dropped, lower case.
QString kxEventStem(const KIDEDLEvent& event)
{
    return kxStem(event.name().trimmed()).toLower();
}

QString kxFileList(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName()));
    return names.join(QStringLiteral(", "));
}

} // namespace

// The step.

std::shared_ptr<EDLStep> EDLStep::create(const QList<KXResourceOwnerRef>& owners,
                                         std::shared_ptr<KXSelectionController> selection)
{
    // The order matters here. The owners are in place before the view is built, and
    // mObservedDefaults is filled before observation starts, because defaultsDidChange compares
    // against it and would otherwise take an unrelated change for a new option. Matching and
    // selectability come last, when the view and the sort order exist. A failed layout load gives
    // up with null, and prepareWizardWithClips passes that on as failure.
    auto step = std::make_shared<EDLStep>();
    step->mSelection = std::move(selection);
    step->initWithResourceOwners(owners);
    QWidget* loaded = KPLayouts::load(QStringLiteral("KXEDLMatchingVideoClipWizardStep"), *step);
    if (!loaded)
        return nullptr;
    step->setView(loaded);
    // The owner's name goes behind the base class's descriptors, so it only decides between rows
    // that those leave equal.
    QList<KPSortDescriptor> sort = step->defaultSortDescriptors();
    sort.append(KPSortDescriptor(QStringLiteral("resourceOwner.name")));
    step->placeholderArrayController()->setSortDescriptors(sort);
    step->mObservedDefaults = step->observedDefaults();
    step->observeUserDefaults();
    step->rematch();
    step->updateSelectability();
    return step;
}

EDLStep::~KXEDLMatchingVideoClipWizardStep() = default;

// Snapshot of the options whose change calls for a new match. An option missing from this list
// would not start a rematch when the user alters it. The rate index belongs here because it
// changes the frame numbers of events whose file states no rate.
QVariantList EDLStep::observedDefaults() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    return {defaults.boolForKey(matchByTimecodeKey), defaults.boolForKey(inOutPointInclusiveKey),
            defaults.boolForKey(matchByClipNameKey), defaults.boolForKey(stripExtensionKey),
            defaults.boolForKey(matchByReelNameKey), defaults.integerForKey(fpsIndexKey)};
}

// Compares values rather than trusting the notice itself, so a change to some other default, such
// as the import path written by chooseEDLs, does not cost a rematch. The snapshot is replaced
// before the rematch is requested, so the same change is not counted twice.
void EDLStep::defaultsDidChange()
{
    const QVariantList now = observedDefaults();
    if (now == mObservedDefaults)
        return;
    mObservedDefaults = now;
    setNeedsRematch();
}

// The flag is stored even when the controls do not exist yet; kxBuildEDLMatchingView reads it for
// their first visibility.
void EDLStep::setEdlNeedsCustomFps(bool needs)
{
    mEdlNeedsCustomFps = needs;
    if (mCustomFpsControls)
        mCustomFpsControls->setVisible(needs);
}

// BecomeActive has to be claimed here in addition to what the base class claims, because this step
// overrides becomeActive to open the file panel.
bool EDLStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::BecomeActive ||
           KXMatchingWizardStepController::respondsToStepOperation(operation);
}

void EDLStep::becomeActive()
{
    KXMatchingWizardStepController::becomeActive();
    chooseEDLs();
}

// Shows the open panel and returns; the rest happens in the callback. Cancelling or choosing
// nothing leaves the files and events already loaded as they are.
void EDLStep::chooseEDLs(QObject*)
{
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Import EDL File");
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = {QStringLiteral("edl")};
    options.directory = KPUserDefaults::standardUserDefaults().stringForKey(importPathKey);
    QWidget* window = view() ? view()->window() : nullptr;
    // The panel may answer after the wizard has been closed, so the callback holds the step weakly
    // and does nothing once it is gone.
    std::weak_ptr<KPObject> weak = weak_from_this();
    KPPresenter::shared().presentOpenPanel(options, window, [weak](const KPPanelResult& result) {
        const auto self = std::dynamic_pointer_cast<EDLStep>(weak.lock());
        if (!self || result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        // The folder of the first chosen file becomes the starting directory of the next panel.
        // The paths are set before loadEDLEvents is called, since it reads its input from
        // mFileURLs.
        KPUserDefaults::standardUserDefaults().setString(QFileInfo(result.paths.first()).absolutePath(), importPathKey);
        self->setFileURLs(result.paths);
        self->loadEDLEvents();
    });
}

// Reads the chosen files, pools their events into one candidate list and starts a match. While
// reading it also decides whether the user must be offered a frame rate.
void EDLStep::loadEDLEvents()
{
    bool needsCustom = false;
    // The value -1 means that no file has stated a rate so far. Files at 25 and 25 leave
    // needsCustom false; 25 and 30 set it, and so does a single file with a rate below 1, which
    // counts as stating none.
    double reference = -1;
    QVariantList events;
    QList<KIDEDLFileRef> files;
    for (const QString& path : std::as_const(mFileURLs)) {
        const KIDEDLFileRef file = KIDEDLFile::fileWithPath(path);
        files.append(file);
        if (file->fps() < 1)
            needsCustom = true;
        else if (reference != -1 && reference != file->fps())
            needsCustom = true;
        if (file->fps() > 1)
            reference = file->fps();
        for (const KIDEDLEventRef& event : file->events())
            events.append(kpObjectValue(event));
    }
    if (events.isEmpty()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("No EDL events found");
        alert.informativeText =
            QStringLiteral("No EDL events were found in the chosen file.\nPlease choose a different file.");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().presentAlert(alert, view() ? view()->window() : nullptr, [](int) {});
        return;
    }
    mFiles = files;
    setEdlNeedsCustomFps(needsCustom);
    setMatchCandidates(events);
    mFileStatusText = (mFileURLs.size() == 1 ? QFileInfo(mFileURLs.first()).fileName()
                                             : QStringLiteral("%1 EDL files").arg(mFileURLs.size())) +
                      QStringLiteral(", %1 events").arg(events.size());
    if (mFileStatusLabel)
        mFileStatusLabel->setText(mFileStatusText);
    // The rematch comes after the candidates are set, because matchingCandidateIndices reads them
    // from matchCandidates().
    rematch();
}

// Gives 0 when the stored index is unknown, which callers can read as having no rate.
double EDLStep::customEDLFps() const
{
    double fps = 0;
    bool drop = false;
    customEDLFps(&fps, &drop);
    return fps;
}

bool EDLStep::customEDLDrop() const
{
    double fps = 0;
    bool drop = false;
    customEDLFps(&fps, &drop);
    return drop;
}

// Either pointer may be null. With an unknown index the outputs are left untouched after logging,
// so callers have to preset them; the ones here use 0 and false, and rateForEvent takes a rate
// below 1 as none.
void EDLStep::customEDLFps(double* fps, bool* drop) const
{
    const qint64 index = KPUserDefaults::standardUserDefaults().integerForKey(fpsIndexKey);
    const std::optional<KXEDLRate> rate = kxEDLRateForFpsIndex(index);
    if (!rate) {
        kxLogError(QStringLiteral("unknown fps selection (%1) in edl panel").arg(index), "KXEDLMatchingVideoClipWizardStep");
        return;
    }
    if (fps)
        *fps = rate->fps;
    if (drop)
        *drop = rate->drop;
}

// A rate stated by the event's own file wins, together with that file's drop flag, so lists of
// different rates can be matched in one run. The user's selection is used only when the file is
// absent or its rate is below 1. With neither, the event gets no range and so cannot match a clip.
std::optional<KXEDLRate> EDLStep::rateForEvent(const KIDEDLEvent& event) const
{
    if (const KIDEDLFileRef file = event.edl(); file && file->fps() >= 1)
        return KXEDLRate{file->fps(), file->drop()};
    double fps = 0;
    bool drop = false;
    customEDLFps(&fps, &drop);
    if (fps < 1)
        return std::nullopt;
    return KXEDLRate{fps, drop};
}

// Converts the event's timecodes to a first and last frame, both inclusive, counted at the rate
// from rateForEvent. They are compared directly with a clip's startFrame and endFrameInclusive. An
// event whose first and last frame are equal is kept as one frame long.
std::optional<std::pair<qint64, qint64>> EDLStep::eventRange(const KIDEDLEvent& event) const
{
    const std::optional<KXEDLRate> rate = rateForEvent(event);
    if (!rate)
        return std::nullopt;
    const std::optional<qint64> in = event.tcInIndexWithFps(rate->fps, rate->drop);
    const std::optional<qint64> out = event.tcOutIndexWithFps(rate->fps, rate->drop);
    // A zero-length event (one written before a dissolve) ends before it starts: never a match.
    if (!in || !out || *out < *in)
        return std::nullopt;
    return std::make_pair(*in, *out);
}

// Collects what the comparisons need from a clip and caches it under the owner's address, so that
// comparing many clips with many events does not read the model again for each pair. An owner that
// is not a video clip is cached too, with isVideoClip left false, which excludes it from matching.
// A clip without a timecode range keeps its frame values unset and its reel name empty.
KXEDLClipKeys EDLStep::clipKeys(const KXResourceOwnerRef& owner) const
{
    if (!owner)
        return {};
    auto found = mKeys.constFind(owner.get());
    if (found != mKeys.cend())
        return *found;
    KXEDLClipKeys keys;
    if (const auto clip = std::dynamic_pointer_cast<KXVideoClip>(owner)) {
        keys.isVideoClip = true;
        keys.name = clip->name();
        if (const KXTimecodeRangeRef range = clip->timecodeRange()) {
            keys.startFrame = range->startFrame();
            keys.endFrameInclusive = range->endFrameInclusive();
            keys.reelName = range->reelName();
        }
        // A clip may have several video files, and a match on any of their stems is enough. They
        // are lowered here because kxEventStem lowers the event's side: "day1/A001.MOV" is stored
        // as "a001" and meets an event named "A001.mov".
        for (const KXFileResourceRef& file : clip->resources())
            if (const auto video = std::dynamic_pointer_cast<KXVideoResource>(file))
                if (!video->relativePath().isEmpty())
                    keys.fileStems.append(kxStem(video->relativePath()).toLower());
    }
    return *mKeys.insert(owner.get(), keys);
}

namespace {
// The event's side of a comparison, worked out once so that it can be tested against many clips. A
// default-constructed value has no range and therefore matches nothing.
struct KXEDLEventKeys
{
    std::optional<std::pair<qint64, qint64>> range;
    QString stem;
    QString reel;
};

// Decides whether one clip fits one event; the single and the bulk matching methods both rely on
// it and so agree. The enabled options are combined with "and": with timecode and reel switched
// on, a clip has to pass both. With no option enabled nothing matches, rather than everything.
bool kxClipMatchesEvent(const KXEDLClipKeys& clip, const KXEDLEventKeys& event, bool timecode, bool name, bool reel)
{
    // The range is required even when timecode matching is off, so an event with unusable
    // timecodes or no known rate is not matched by name or reel either.
    if (!clip.isVideoClip || !event.range)
        return false;
    if (!timecode && !name && !reel)
        return false;
    if (timecode) {
        if (!clip.startFrame || !clip.endFrameInclusive)
            return false;
        // The event must lie wholly inside the clip. For a clip with frames 1000 to 1099, an event
        // from 1010 to 1050 passes, while one from 1090 to 1100 fails because its last frame is
        // beyond 1099.
        if (event.range->first < *clip.startFrame || event.range->second > *clip.endFrameInclusive)
            return false;
    }
    // The event is compared with the stems of the clip's files, not with the clip's own name in
    // the library.
    if (name && !clip.fileStems.contains(event.stem))
        return false;
    // A clip without a reel fails the reel test.
    if (reel && (clip.reelName.isEmpty() || clip.reelName.compare(event.reel, Qt::CaseInsensitive) != 0))
        return false;
    return true;
}
} // namespace

// Tests a single pair and reads the options and event keys afresh on each call. For whole lists
// matchingCandidateIndices does the same test without that repeated work.
bool EDLStep::resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const
{
    const auto event = kpObjectFromValue<KIDEDLEvent>(candidate);
    if (!event)
        return false;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const KXEDLEventKeys keys{eventRange(*event), kxEventStem(*event), event->shortReel()};
    return kxClipMatchesEvent(clipKeys(owner), keys, defaults.boolForKey(matchByTimecodeKey),
                              defaults.boolForKey(matchByClipNameKey), defaults.boolForKey(matchByReelNameKey));
}

// Returns one list per owner, in the order of owners, holding ascending positions in
// matchCandidates(). If the third owner matches the first and the sixth event, entry 2 is {0, 5}.
// The options and the event keys are read once, before the loop over owners times events.
std::vector<std::vector<qsizetype>> EDLStep::matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const bool timecode = defaults.boolForKey(matchByTimecodeKey);
    const bool name = defaults.boolForKey(matchByClipNameKey);
    const bool reel = defaults.boolForKey(matchByReelNameKey);
    const QVariantList candidates = matchCandidates();
    std::vector<KXEDLEventKeys> events;
    events.reserve(size_t(candidates.size()));
    for (const QVariant& value : candidates) {
        const auto event = kpObjectFromValue<KIDEDLEvent>(value);
        // A candidate that is not an event still gets an entry, one that matches nothing; leaving
        // it out would shift the positions of those after it.
        events.push_back(event ? KXEDLEventKeys{eventRange(*event), kxEventStem(*event), event->shortReel()}
                               : KXEDLEventKeys{});
    }
    std::vector<std::vector<qsizetype>> found(size_t(owners.size()));
    for (qsizetype row = 0; row < owners.size(); ++row) {
        const KXEDLClipKeys clip = clipKeys(owners[row]);
        for (size_t candidate = 0; candidate < events.size(); ++candidate)
            if (kxClipMatchesEvent(clip, events[candidate], timecode, name, reel))
                found[size_t(row)].push_back(qsizetype(candidate));
    }
    return found;
}

// Tells whether two clips would compete for the same events under the enabled options, which are
// combined with "and" as in kxClipMatchesEvent. Without any option enabled, no pair counts as
// duplicate.
bool EDLStep::resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& first, const KXResourceOwnerRef& second) const
{
    const KXEDLClipKeys a = clipKeys(first);
    const KXEDLClipKeys b = clipKeys(second);
    if (!a.isVideoClip || !b.isVideoClip)
        return false;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const bool timecode = defaults.boolForKey(matchByTimecodeKey);
    const bool name = defaults.boolForKey(matchByClipNameKey);
    const bool reel = defaults.boolForKey(matchByReelNameKey);
    if (!timecode && !name && !reel)
        return false;
    if (timecode) {
        if (!a.startFrame || !a.endFrameInclusive || !b.startFrame)
            return false;
        // Only the second clip's start is tested, against the first clip's range, so the order of
        // the arguments matters. With a at 1000 to 1099 and b at 1050 to 1200 the test passes;
        // with the two swapped it fails, as 1000 lies before 1050.
        if (*b.startFrame < *a.startFrame || *b.startFrame > *a.endFrameInclusive)
            return false;
    }
    // One file stem in common is enough, even when the clips have further files that differ.
    if (name) {
        bool shared = false;
        for (const QString& stem : b.fileStems)
            shared = shared || a.fileStems.contains(stem);
        if (!shared)
            return false;
    }
    // Two clips that both lack a reel name are not taken as sharing a reel.
    if (reel && (a.reelName.isEmpty() || a.reelName != b.reelName))
        return false;
    return true;
}

// Lists the events matched by at least one row, without repeats and in the order of the arranged
// rows. Several clips can match the same event, so events are told apart by address; counting rows
// instead would let the matched number exceed the number of candidates.
QList<KIDEDLEventRef> EDLStep::matchingEDLEvents() const
{
    QList<KIDEDLEventRef> events;
    QSet<const KIDEDLEvent*> seen;
    auto add = [&](const QVariant& value) {
        const auto event = kpObjectFromValue<KIDEDLEvent>(value);
        if (event && !seen.contains(event.get())) {
            seen.insert(event.get());
            events.append(event);
        }
    };
    for (const QVariant& value : placeholderArrayController()->arrangedObjects()) {
        const auto row = kpObjectFromValue<KXMatchingPlaceholder>(value);
        if (!row)
            continue;
        // A row with children stands for a group, so the events are taken from its children and
        // its own matched object is not looked at.
        if (!row->isLeaf()) {
            for (const XBPlaceholderRef& child : row->children())
                if (const auto matching = std::dynamic_pointer_cast<KXMatchingPlaceholder>(child))
                    add(matching->matchedObject());
        } else {
            add(row->matchedObject());
        }
    }
    return events;
}

// The cases are checked from weakest to strongest and later ones overwrite earlier ones, so their
// order sets the priority. With 10 events and 7 matched the text reports 7 of 10 and 3 without a
// clip, in the warning colour; 0 matched turns it to the error colour. Having no events at all
// resets this to neutral, and duplicates replace whatever was set before. The texts carry no full
// stop, since it is appended at the end.
void EDLStep::updateStatus()
{
    const qsizetype candidates = matchCandidates().size();
    const qsizetype matched = matchingEDLEvents().size();
    const qint64 duplicates = numberOfDuplicatePlaceholders();
    QString text = QStringLiteral("Found matching clips for %1 of %2 EDL events").arg(matched).arg(candidates);
    QColor color = neutralColor();
    bool showLog = false;
    if (candidates - matched >= 1) {
        text += QStringLiteral(", for %1 no clip could be found").arg(candidates - matched);
        color = warningColor();
        showLog = true;
    }
    if (matched == 0) {
        color = errorColor();
        showLog = true;
    }
    if (candidates == 0) {
        text = QStringLiteral("No EDL events to match");
        color = neutralColor();
        showLog = false;
    }
    if (duplicates > 0) {
        text = QStringLiteral("%1 clips are referenced by the same EDL event(s). You should refine matching options or "
                              "choose a different library folder")
                   .arg(duplicates);
        color = warningColor();
        showLog = true;
    }
    if (matchingLogButton())
        matchingLogButton()->setHidden(!showLog);
    updateStatusText(text + QLatin1Char('.'), color);
    // The wizard's handler refreshes the panel titles here, because the subtitle shows the number
    // of matches.
    if (mMatchingChanged)
        mMatchingChanged();
}

// Builds the report from the current state on each call: events and clips first, with warnings
// only where there is something to warn about, then a summary of files, bins and options. It is
// empty until files have been chosen.
QString EDLStep::detailedLogText() const
{
    if (mFileURLs.isEmpty())
        return QString();
    KXSelectionController& selection = mSelection ? *mSelection : *KXSelectionController::sharedController();
    const KXFolderRef folder = selection.currentFolder();
    const KXFolderRef project = selection.currentProject();
    const QString folderName = folder ? folder->name() : QString();
    const QString files = kxFileList(mFileURLs);
    const QVariantList candidates = matchCandidates();
    const QList<KIDEDLEventRef> matched = matchingEDLEvents();
    // Matched events are looked up by address. That works because the rows and the candidate list
    // refer to the same event objects.
    QSet<const KIDEDLEvent*> matchedSet;
    for (const KIDEDLEventRef& event : matched)
        matchedSet.insert(event.get());
    QString text = QStringLiteral("\n* EDL Events:\n");
    text += QStringLiteral("  Found matching clips for %1 of %2 events from ").arg(matched.size()).arg(candidates.size());
    text += files + QStringLiteral(" in \"%1\".\n").arg(folderName);
    QList<KIDEDLEventRef> unmatched;
    for (const QVariant& value : candidates)
        if (const auto event = kpObjectFromValue<KIDEDLEvent>(value); event && !matchedSet.contains(event.get()))
            unmatched.append(event);
    if (!unmatched.isEmpty()) {
        text += QStringLiteral("\n  ** Warning **\n");
        text += QStringLiteral("  For the following %1 event(s) no matching clip could be found:\n").arg(unmatched.size());
        for (const KIDEDLEventRef& event : unmatched) {
            const KIDEDLFileRef file = event->edl();
            text += QStringLiteral("    %1 - %2").arg(file ? file->filename() : QString(), event->identifier());
            if (!event->hasReadableTimecodes())
                text += QStringLiteral(" (unreadable timecode)");
            text += QLatin1Char('\n');
        }
    }
    text += QStringLiteral("\n\n* Library clips:\n");
    text += QStringLiteral("  %1 of %2 clips from \"%3\" are referenced by events from %4\n")
                .arg(numberOfMatchingPlaceholders())
                .arg(placeholders().size())
                .arg(folderName, files);
    QStringList duplicates;
    for (const KXMatchingPlaceholderRef& row : matchingPlaceholders())
        if (row->isDuplicate())
            if (const KXResourceOwnerRef owner = row->resourceOwner())
                duplicates.append(owner->name());
    if (!duplicates.isEmpty()) {
        text += QStringLiteral("\n  ** Warning **\n");
        text += QStringLiteral("  The following %1 clip(s) are referenced by the same EDL event(s).\n").arg(duplicates.size());
        for (const QString& name : std::as_const(duplicates))
            text += QStringLiteral("    %1\n").arg(name);
        text += QStringLiteral("\n  You should refine matching options or choose a different library folder.\n");
    }
    text += QStringLiteral("\n\n* Summary:\n");
    for (const QString& path : mFileURLs)
        text += QStringLiteral("  - EDL File: %1\n").arg(path);
    text += QStringLiteral("  - Project bin: %1\n").arg(project ? project->name() : QString());
    text += QStringLiteral("  - Library bin: %1\n").arg(folderName);
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QString by;
    if (defaults.boolForKey(matchByTimecodeKey))
        by += QStringLiteral("Timecode, ");
    if (defaults.boolForKey(matchByClipNameKey))
        by += QStringLiteral("Clip Name, ");
    if (defaults.boolForKey(matchByReelNameKey))
        by += QStringLiteral("Reel Name, ");
    // Each option adds its own separator, so the last one is cut off. With no option enabled the
    // list is empty and there is nothing to cut.
    if (by.endsWith(QStringLiteral(", ")))
        by.chop(2);
    text += QStringLiteral("  - Match by: ") + by;
    return text;
}

// The base class handles the change first. During a rematch the method then stops, as the counts
// are still in flux; otherwise going on requires at least one matching row and at least one
// selected row.
void EDLStep::markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    KXMatchingWizardStepController::markedStateDidChange(placeholder);
    if (isRematching())
        return;
    setCanProceedToNextStep(numberOfMatchingPlaceholders() > 0 && numberOfSelectedPlaceholders() > 0);
}

// The background copies.

KXEDLImportOperation::KXEDLImportOperation(const KPManagedObjectID& binID, QList<KXEDLVersionOrder> orders,
                                           std::shared_ptr<KXSelectionController> selection)
    : mBinID(binID), mOrders(std::move(orders)), mSelection(std::move(selection))
{
}

// The list is filled in the end block of main(), so it is empty before that point and stays empty
// when the bin cannot be found.
KXObjectIDList KXEDLImportOperation::createdVersionIDs() const
{
    return mCreated;
}

// Runs in its own context, which is why bin and versions arrive as IDs and are looked up again
// here instead of being passed as objects. A missing context or bin fails the whole operation,
// while a missing original costs just its own order.
void KXEDLImportOperation::main()
{
    ContextScope scope(*this);
    KDManagedObjectContext* context = scope.context();
    if (!context) {
        failWithoutLibrary();
        return;
    }
    const auto folder = std::dynamic_pointer_cast<KXFolder>(context->existingObjectWithPermanentID(mBinID));
    const KXMediaBinInfoRef bin = folder ? folder->mediaBinInfo() : nullptr;
    if (!bin) {
        failWithLoggedError(QStringLiteral("The clip list bin to import the EDL into does not exist"));
        return;
    }
    QList<KXVersionRef> copies;
    for (const KXEDLVersionOrder& order : std::as_const(mOrders)) {
        const auto original =
            std::dynamic_pointer_cast<KXVersion>(context->existingObjectWithPermanentID(order.originalVersionID));
        if (!original) {
            logError(QStringLiteral("Could not find original VideoVersion %1").arg(order.originalVersionID.description()));
            continue;
        }
        // The helper returns a map from original to copy, so the copy is found by looking up the
        // original. The in point, out point and caption of the order are then set on the copy,
        // leaving the original untouched.
        const KXLibraryHelper::CopyMap copied = KXLibraryHelper::duplicateVersions({original}, bin);
        const auto found = copied.find(original);
        const auto copy = found == copied.end() ? nullptr : std::dynamic_pointer_cast<KXVideoVersion>(found->second);
        if (!copy)
            continue;
        copy->setMediaBin(bin);
        copy->setInPoint(order.inPoint);
        copy->setOutPointInclusive(order.outPointInclusive);
        copy->setCaption(order.caption);
        copies.append(copy);
    }
    scope.end([&] {
        for (const KXVersionRef& copy : std::as_const(copies))
            mCreated.append(copy->objectID());
    });
    // Without copies there is nothing to show, so the current selection is left alone.
    if (copies.isEmpty())
        return;
    // The new bin is shown once, after the last version: the folder outline lists the new
    // folders and selects the bin.
    std::shared_ptr<KXSelectionController> selection = mSelection;
    // The block captures copies of the ID and the selection pointer instead of this, so it does
    // not depend on the operation still existing when the main thread runs it.
    const KPManagedObjectID binID = mBinID;
    KPMainThread::perform([selection, binID] {
        const std::shared_ptr<KXSelectionController> target =
            selection ? selection : KXSelectionController::sharedController();
        // The bin is fetched again by ID because the object used above belongs to the operation's
        // context. If the main context cannot supply it, neither the notification nor the
        // selection takes place.
        KDManagedObjectContext* main = target ? target->mainContext() : nullptr;
        const auto bin = main ? std::dynamic_pointer_cast<KXFolder>(main->existingObjectWithPermanentID(binID)) : nullptr;
        if (!bin)
            return;
        KPNotificationCenter::defaultCenter().post(KXFolderCreationDidFinishNotification, bin.get(),
                                                   {{KXFolderCreationNamedKey, true}});
        target->selectFolderWithID(binID);
    });
}

// The wizard.

KXEDLImportWizard::KXEDLImportWizard(std::shared_ptr<KXSelectionController> selection) : mSelection(std::move(selection)) {}

// The panel can outlive the wizard if someone else still holds it, so the delegate is cleared to
// stop calls to a wizard that is gone.
KXEDLImportWizard::~KXEDLImportWizard()
{
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

// A null mSelection stands for the shared controller. The step and the operation receive the same
// possibly null pointer and apply this fallback themselves.
KXSelectionController& KXEDLImportWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXEDLImportWizard::startWizard(QObject*)
{
    if (prepareWizard())
        mPanel->showPanel();
}

// Stops with false, and so shows no panel, when there is no current folder or main context, or
// when the clips of the folder cannot be collected.
bool KXEDLImportWizard::prepareWizard()
{
    const KXFolderRef folder = selection().currentFolder();
    if (!folder || !selection().mainContext())
        return false;
    QList<KXResourceOwnerRef> clips;
    if (!kxClipsOfFolderForMatching(folder, largeFolderClipCount, &clips))
        return false;
    // The name and ID belong to the folder the clips are taken from, not to the bin that
    // wizardDidFinish creates.
    mBinName = folder->name();
    mMediaBinObjectID = KUManagedObjectCopying::permanentObjectID(folder);
    return prepareWizardWithClips(clips);
}

// Builds the panel and its step for a given list of clips. Defaults are prepared first, because
// the step reads them for its checkboxes and for the first match.
bool KXEDLImportWizard::prepareWizardWithClips(const QList<KXResourceOwnerRef>& clips)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QVariantMap stored = defaults.persistentDomain();
    const std::pair<QString, bool> initial[] = {{EDLStep::matchByTimecodeKey, true},
                                                {EDLStep::inOutPointInclusiveKey, false},
                                                {EDLStep::matchByClipNameKey, false},
                                                {EDLStep::matchByReelNameKey, true}};
    // A start value is written only when the key is absent from the stored domain, so an earlier
    // choice survives: a user who switched timecode off has false stored and keeps it, although
    // the start value is true.
    for (const auto& [key, value] : initial)
        if (!stored.contains(key))
            defaults.setBool(value, key);
    mPanel = KXWizardPanelController::create();
    mStep = EDLStep::create(clips, mSelection);
    if (!mPanel || !mStep) {
        mPanel.reset();
        return false;
    }
    // shared_from_this needs the wizard to be owned by a shared_ptr; on a wizard created any other
    // way the call throws.
    mPanel->setDelegate(std::static_pointer_cast<KXEDLImportWizard>(shared_from_this()));
    mPanel->addStepController(mStep);
    // The panel is given the step, and the step keeps this handler. A strong pointer in the
    // handler could close that into a cycle that keeps both alive, hence the weak one.
    std::weak_ptr<KXWizardPanelController> panel = mPanel;
    mStep->setMatchingChangedHandler([panel] {
        if (const auto shown = panel.lock())
            shown->updateTitles();
    });
    return true;
}

// DidFinish has to be claimed in addition to the base class's operations, since wizardDidFinish is
// where the import starts.
bool KXEDLImportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::DidFinish || KXWizard::respondsToWizardOperation(operation);
}

QString KXEDLImportWizard::wizardTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (!step || step != mStep.get())
        return QString();
    return mStep->fileURLs().isEmpty() ? QStringLiteral("Choose an EDL file") : QStringLiteral("Review matching EDL events");
}

QString KXEDLImportWizard::wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    if (!step || step != mStep.get() || mStep->fileURLs().isEmpty())
        return QString();
    return QStringLiteral("Found %1 events in EDL that match").arg(mStep->numberOfMatchingPlaceholders());
}

// Joins the file names without their last extension, so "reel1.edl" and "reel2.v3.edl" give a bin
// called "reel1, reel2.v3". Without a step the name is empty.
QString KXEDLImportWizard::binNameForFiles() const
{
    QStringList names;
    if (mStep)
        for (const QString& path : mStep->fileURLs())
            names.append(QFileInfo(path).completeBaseName());
    return names.join(QStringLiteral(", "));
}

QString KXEDLImportWizard::captionForEDLEvent(const KIDEDLEvent& event)
{
    const KIDEDLFileRef file = event.edl();
    return QStringLiteral("From EDL: %1 - %2")
        .arg(file ? QFileInfo(file->filename()).completeBaseName() : QString(), event.identifier());
}

// Turns the event's frames into points relative to the clip's first frame. For a clip from 1000 to
// 1099, last is 99, and an event from 1010 to 1050 gives {10, 50}. A point that is not strictly
// inside the clip is replaced by the clip's own start or end, each independently: an event from
// 990 to 1200 gives {0, 99}.
std::pair<qint64, qint64> KXEDLImportWizard::inOutPointsForEDLEvent(const KIDEDLEvent& event, const KXVideoClipRef& clip) const
{
    const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
    // Missing values collapse to zero: a clip without a range gets start 0 and last 0, and a range
    // without an end gets last 0.
    const qint64 start = range ? range->startFrame().value_or(0) : 0;
    const qint64 last = range ? range->endFrameInclusive().value_or(start) - start : 0;
    const std::optional<std::pair<qint64, qint64>> points = mStep ? mStep->eventRange(event) : std::nullopt;
    // Without a usable event range the copy covers the whole clip.
    if (!points)
        return {0, last};
    const qint64 in = points->first - start;
    const qint64 out = points->second - start;
    return {in > 0 && in < last ? in : 0, out > 0 && out < last ? out : last};
}

// Finds the version that the copy will be made from, which is the first one flagged as original. A
// row without a video clip gives null silently, whereas a clip that has no original is logged;
// versionOrders skips the row in both cases.
KXVersionRef KXEDLImportWizard::originalVersionForPlaceholder(const KXMatchingPlaceholderRef& placeholder) const
{
    const auto clip = placeholder ? std::dynamic_pointer_cast<KXVideoClip>(placeholder->effectiveResourceOwner()) : nullptr;
    if (!clip)
        return nullptr;
    for (const KXVersionRef& version : clip->videoVersions())
        if (version && version->isOriginal())
            return version;
    kxLogError(QStringLiteral("Could not find original VideoVersion for VideoClip: %1").arg(clip->name()),
               "KXEDLImportWizard");
    return nullptr;
}

// Translates the step's output rows into plain orders that hold IDs, frame numbers and text, so
// the operation needs no objects from the main context. Rows without an event or an original are
// skipped and the rest still go through.
QList<KXEDLVersionOrder> KXEDLImportWizard::versionOrders() const
{
    QList<KXEDLVersionOrder> orders;
    if (!mStep)
        return orders;
    // Event -> index in orders: the last row of an event replaces the earlier one in place.
    QHash<const KIDEDLEvent*, qsizetype> byEvent;
    for (const KXMatchingPlaceholderRef& row : mStep->outputPlaceholders()) {
        const auto event = kpObjectFromValue<KIDEDLEvent>(row->matchedObject());
        if (!event) {
            kxLogError(QStringLiteral("Could not get EDL Event for placeholder: %1").arg(row->description()),
                       "KXEDLImportWizard");
            continue;
        }
        const KXVersionRef original = originalVersionForPlaceholder(row);
        if (!original)
            continue;
        const auto clip = std::dynamic_pointer_cast<KXVideoClip>(row->effectiveResourceOwner());
        const auto [in, out] = inOutPointsForEDLEvent(*event, clip);
        const KXEDLVersionOrder order{KUManagedObjectCopying::permanentObjectID(original), in, out,
                                      captionForEDLEvent(*event)};
        // For rows matched to events e1, e2 and e1 again, the third row's order takes over
        // position 0. The result has two orders and keeps the sequence in which the events first
        // appeared.
        const auto found = byEvent.constFind(event.get());
        if (found != byEvent.cend()) {
            orders[*found] = order;
        } else {
            byEvent.insert(event.get(), orders.size());
            orders.append(order);
        }
    }
    return orders;
}

// Returns the project's folder for imported clip lists and creates it on first use. The search
// goes by folder type, not by name, so a renamed folder is still found. As it may insert into the
// main context, wizardDidFinish calls it with the lock held and inside its transaction.
KXFolderRef KXEDLImportWizard::createImportedClipListsRootFolderOfProject(const KXFolderRef& project)
{
    if (!project)
        return nullptr;
    const QList<KXFolderRef> existing = project->subFoldersOfFolderType(KXFolderTypeImportedClipListsRoot);
    if (!existing.isEmpty())
        return existing.first();
    const KXFolderRef folder =
        XMManagedObjectContext::insertNewFolderWithParent(selection().mainContext(), project, clipListsFolderName);
    if (!folder)
        return nullptr;
    folder->setFolderType(KXFolderTypeImportedClipListsRoot);
    folder->setSortIndex(clipListsSortIndex);
    return folder;
}

// Creates the bin on the main context and leaves the copying to the queued operation, so finishing
// the wizard does not wait for it. The lock covers both the transaction and the reading of the new
// bin's ID.
void KXEDLImportWizard::wizardDidFinish(KXWizardViewController&)
{
    KDManagedObjectContext* context = selection().mainContext();
    if (!mStep || !context)
        return;
    const QList<KXEDLVersionOrder> orders = versionOrders();
    context->lock();
    KXFolderRef bin;
    {
        const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(QStringLiteral("Import EDL"));
        const KXFolderRef clipLists = createImportedClipListsRootFolderOfProject(selection().currentProject());
        if (clipLists)
            bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, clipLists, binNameForFiles());
        context->endTransaction(transaction);
    }
    // The ID is taken after the transaction has ended, because the operation will use it to look
    // up the bin in a context of its own. It stays null when there is no project or an insert gave
    // nothing, and then no operation is queued.
    const KPManagedObjectID binID = bin ? KUManagedObjectCopying::permanentObjectID(bin) : KPManagedObjectID();
    context->unlock();
    if (binID.isNull())
        return;
    mLastOperation = std::make_shared<KXEDLImportOperation>(binID, orders, mSelection);
    KXOperationManager::sharedManager().mainOperationQueue().addOperation(mLastOperation);
}
