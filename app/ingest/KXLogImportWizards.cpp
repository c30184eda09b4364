/*
 * Imports QTake XML logs into the clips of the current folder with a two-step wizard: the first
 * step pairs log entries with clips, the second picks the groups of values to take over. The
 * wizard base class gathers the clips, builds the panel and both steps, and on finishing walks the
 * matched rows inside one undo group and one transaction. Subclasses supply the steps, the match
 * keys and the transfer of a single entry. The option choices travel through the user defaults:
 * the view writes each change there and output reads them back.
 */
#include "app/ingest/KXLogImportWizards.h"

#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXWizardPanelController.h"
#include "datastore/KDManagedObjectContext.h"
#include "extensions/foundation/KUDateExtensions.h"
#include "extensions/foundation/KUManagedObjectCopying.h"
#include "inputdevice/formats/logs/KIDQTakeXMLFile.h"
#include "model/KXFolder.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUndoManager.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

KP_REGISTER_ABSTRACT_CLASS(KXLogMatchingWizardStep, KXMatchingWizardStepController);
KP_REGISTER_CLASS(KXQTakeXMLMatchingVideoClipWizardStep, KXLogMatchingWizardStep);
KP_REGISTER_ABSTRACT_CLASS(KXLogImportOptionsWizardStep, KXWizardStepController);
KP_REGISTER_CLASS(KXQTakeXMLImportOptionsWizardStep, KXLogImportOptionsWizardStep);
KP_REGISTER_ABSTRACT_CLASS(KXLogImportWizard, KXWizard);
KP_REGISTER_CLASS(KXQTakeXMLImportWizard, KXLogImportWizard);

namespace {
// The constant exists only so that the lambda runs during static initialisation and the start
// function is known before it is first looked up. The cast goes to the base class, where
// startWizard is defined; another object is ignored.
const bool kxLogImportStartFunctionsRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXQTakeXMLImportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXLogImportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

QWidget* kxBuildQTakeMatchingView(KPResponder& owner)
{
    // The owner is the step that loads the layout; for an object of another class no view is
    // built.
    auto* step = dynamic_cast<KXQTakeXMLMatchingVideoClipWizardStep*>(&owner);
    if (!step)
        return nullptr;
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choose = new QPushButton(QStringLiteral("Choose QTake XML…"), bar);
    choose->setObjectName(QStringLiteral("chooseButton"));
    layout->addWidget(choose);
    // The button is the connection's context, so the connection ends with it. The step is captured
    // as a plain pointer and must live at least as long as the button can be clicked.
    QObject::connect(choose, &QPushButton::clicked, choose, [step] { step->chooseQTakeXMLs(); });
    QWidget* view = KXMatchingWizardStepController::buildMatchingView(*step, bar);
    if (view)
        view->setObjectName(QStringLiteral("KXQTakeXMLMatchingVideoClipWizardStep"));
    return view;
}

// The name has to equal the one create passes to loadMatchingLayout, since the layout is found by
// it.
const KPLayoutRegistration kKXQTakeMatchingLayout("KXQTakeXMLMatchingVideoClipWizardStep", kxBuildQTakeMatchingView);

} // namespace

// Works for every options step, because the check boxes, their keys and the behaviour key all come
// from the step. Each change is stored at once, so choices persist even if the wizard is not
// finished.
QWidget* KXLogImportOptionsWizardStep::buildOptionsView(KPResponder& owner)
{
    auto* step = dynamic_cast<KXLogImportOptionsWizardStep*>(&owner);
    if (!step)
        return nullptr;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    auto* view = new QWidget;
    view->setObjectName(step->className());
    auto* layout = new QVBoxLayout(view);
    for (const KXLogImportOptionsWizardStep::Option& option : step->options()) {
        auto* box = new QCheckBox(option.title, view);
        box->setObjectName(option.defaultsKey);
        // The state is set before the signal is connected, so merely showing the view writes
        // nothing to the defaults.
        box->setChecked(defaults.boolForKey(option.defaultsKey));
        // The key is copied into the lambda because the option is only a reference into a list
        // that ends with the loop.
        QObject::connect(box, &QCheckBox::toggled, box,
                         [key = option.defaultsKey](bool on) { KPUserDefaults::standardUserDefaults().setBool(on, key); });
        layout->addWidget(box);
    }
    auto* group = new QButtonGroup(view);
    auto* fill = new QRadioButton(QStringLiteral("Only fill empty fields"), view);
    fill->setObjectName(QStringLiteral("fillMode"));
    auto* overwrite = new QRadioButton(QStringLiteral("Overwrite existing values"), view);
    overwrite->setObjectName(QStringLiteral("overwriteMode"));
    // The button ids are also the stored values: 0 fills, 1 overwrites. transferEntry compares
    // with 1, so the ids cannot be changed alone.
    group->addButton(fill, 0);
    group->addButton(overwrite, 1);
    (defaults.integerForKey(step->behaviorKey()) == 1 ? overwrite : fill)->setChecked(true);
    // Switching fires twice, once for the button going off and once for the one going on. Going
    // from fill to overwrite gives (0, false) and (1, true), and only the 1 is stored.
    QObject::connect(group, &QButtonGroup::idToggled, view, [key = step->behaviorKey()](int id, bool on) {
        if (on)
            KPUserDefaults::standardUserDefaults().setInteger(id, key);
    });
    layout->addSpacing(12);
    layout->addWidget(fill);
    layout->addWidget(overwrite);
    layout->addStretch(1);
    return view;
}

namespace {
const KPLayoutRegistration kKXQTakeOptionsLayout("KXQTakeXMLImportOptionsWizardStep",
                                                 KXLogImportOptionsWizardStep::buildOptionsView);

// A missing value becomes an empty string, which is why a text field is emptied in overwrite mode
// when the log has nothing for it.
QString kxText(const QVariant& value)
{
    return value.isValid() ? value.toString() : QString();
}

bool kxIsEmpty(const QString& text)
{
    return text.isEmpty();
}

// Rating, flag and comment live in the clip's user info: a clip without one gets one, so that
// the values are not dropped.
void kxEnsureUserInfo(const KXVideoClipRef& clip)
{
    if (clip->userInfo())
        return;
    // The user info must be created in the clip's own context; a clip without one is left as it
    // is.
    KPManagedObjectContext* context = clip->managedObjectContext();
    if (!context)
        return;
    if (auto info =
            std::dynamic_pointer_cast<KXUserInfo>(context->insertNewObjectForEntityForName(QStringLiteral("UserInfo"))))
        clip->setUserInfo(info);
}
} // namespace

// Returns false only when the user declines to go on. The list is emptied first and filled in
// either case, so the caller has to heed the result and not the list.
bool kxClipsOfFolderForMatching(const KXFolderRef& folder, qsizetype largeFolderClipCount, QList<KXResourceOwnerRef>* clips)
{
    clips->clear();
    for (const KXVideoClipRef& clip : folder->videoClips())
        clips->append(clip);
    // The limit itself still passes without a question: with a limit of 500, 500 clips go through
    // and 501 ask.
    if (clips->size() <= largeFolderClipCount)
        return true;
    KPAlert alert;
    alert.messageText = QStringLiteral("Selected folder is quite large");
    alert.informativeText = QStringLiteral("Matching large folders may take some time, are you sure you want to continue?");
    // The order of the buttons carries meaning: index 0 is what Escape picks, and the second
    // button is the one tested below as consent.
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Match anyway")};
    alert.escapeButton = 0;
    return KPPresenter::shared().runModalAlert(alert) == KPAlertSecondButtonReturn;
}

// Gathers all that a clip can be matched by. An owner that is not a video clip gets empty keys
// instead of an error.
KXClipMatchKeys kxClipMatchKeysForResourceOwner(const KXResourceOwnerRef& owner)
{
    KXClipMatchKeys keys;
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(owner);
    if (!clip)
        return keys;
    for (const KXFileResourceRef& file : clip->resources())
        if (const auto video = std::dynamic_pointer_cast<KXVideoResource>(file)) {
            // Only the last path part counts, so "CARD/A/A001C005.mov" and "CARD/B/A001C005.mov"
            // both give "A001C005.mov". A clip with several video files brings one name for each.
            const QString path = video->relativePath();
            if (!path.isEmpty())
                keys.fileNames.append(path.section(QLatin1Char('/'), -1));
        }
    if (const KXTimecodeRangeRef range = clip->timecodeRange()) {
        keys.startFrame = range->startFrame();
        keys.endFrameInclusive = range->endFrameInclusive();
        // A range with only one known end is dropped whole, so the matcher sees both ends or
        // neither.
        if (!keys.startFrame || !keys.endFrameInclusive)
            keys.startFrame = keys.endFrameInclusive = std::nullopt;
    }
    keys.shootingSeconds = KXClipMatcher::secondsOfDate(clip->shootingDate());
    return keys;
}

// The log matching steps.

KXClipMatchCandidate KXLogMatchingWizardStep::clipMatchCandidateForObject(const QVariant&) const
{
    // Without an override a candidate has no keys; a subclass fills in those its log provides.
    return {};
}

// Keys are worked out once for each owner and then taken from mKeys, because matching and
// duplicate checks ask for the same clips again and again. An entry found here is returned as it
// is, so a later change to the clip's files or timecode does not show in it. The map is keyed by
// the owner's address.
KXClipMatchKeys KXLogMatchingWizardStep::clipMatchKeys(const KXResourceOwnerRef& owner) const
{
    if (!owner)
        return {};
    auto found = mKeys.constFind(owner.get());
    if (found == mKeys.cend())
        found = mKeys.insert(owner.get(), kxClipMatchKeysForResourceOwner(owner));
    return *found;
}

// Tests a single pair under the same keys and rules as matchingCandidateIndices, so the two must
// be kept in agreement.
bool KXLogMatchingWizardStep::resourceOwnerMatchesObject(const KXResourceOwnerRef& owner, const QVariant& candidate) const
{
    if (!std::dynamic_pointer_cast<KXVideoClip>(owner))
        return false;
    return KXClipMatcher::clipMatchesCandidate(clipMatchKeys(owner), clipMatchCandidateForObject(candidate), clipMatchRules());
}

bool KXLogMatchingWizardStep::resourceOwnerIsDuplicateToResourceOwner(const KXResourceOwnerRef& later,
                                                                      const KXResourceOwnerRef& earlier) const
{
    if (!std::dynamic_pointer_cast<KXVideoClip>(later) || !std::dynamic_pointer_cast<KXVideoClip>(earlier))
        return false;
    return KXClipMatcher::clipsAreDuplicates(clipMatchKeys(later), clipMatchKeys(earlier), clipMatchRules());
}

// Works on the whole lists at once. Owners and candidates without usable keys are passed on with
// empty ones rather than skipped, since the result refers to positions in the lists and a gap
// would shift them.
std::vector<std::vector<qsizetype>> KXLogMatchingWizardStep::matchingCandidateIndices(const QList<KXResourceOwnerRef>& owners) const
{
    std::vector<KXClipMatchKeys> clips;
    clips.reserve(size_t(owners.size()));
    for (const KXResourceOwnerRef& owner : owners)
        clips.push_back(clipMatchKeys(owner));
    std::vector<KXClipMatchCandidate> candidates;
    const QVariantList objects = matchCandidates();
    candidates.reserve(size_t(objects.size()));
    for (const QVariant& object : objects)
        candidates.push_back(clipMatchCandidateForObject(object));
    return KXClipMatcher::matches(clips, candidates, clipMatchRules());
}

// As above, one set of keys goes in for each row, in row order, so that the flags can be read by
// row number.
std::vector<bool> KXLogMatchingWizardStep::duplicateFlags(const QList<KXResourceOwnerRef>& rows) const
{
    std::vector<KXClipMatchKeys> clips;
    clips.reserve(size_t(rows.size()));
    for (const KXResourceOwnerRef& owner : rows)
        clips.push_back(clipMatchKeys(owner));
    return KXClipMatcher::duplicates(clips, clipMatchRules());
}

void KXLogMatchingWizardStep::chooseFiles(const QString& title, const QString& folderKey, std::function<void()> chosen)
{
    KPOpenPanelOptions options;
    options.title = title;
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = {QStringLiteral("xml")};
    options.directory = KPUserDefaults::standardUserDefaults().stringForKey(folderKey);
    // Before the view is loaded there is no window to attach the panel to.
    QWidget* window = view() ? view()->window() : nullptr;
    // The step may be gone by the time the panel answers, so the callback holds it weakly. This
    // also covers chosen, which may capture the bare step, as chooseQTakeXMLs does: it runs only
    // after the lock has succeeded.
    std::weak_ptr<KPObject> weak = weak_from_this();
    KPPresenter::shared().presentOpenPanel(options, window, [weak, folderKey, chosen](const KPPanelResult& result) {
        const auto self = std::dynamic_pointer_cast<KXLogMatchingWizardStep>(weak.lock());
        // Cancelling or choosing nothing leaves the former files and the remembered folder
        // untouched.
        if (!self || result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        // Remembers the folder of the first file for the next panel: "/logs/day1/a.xml" stores
        // "/logs/day1".
        KPUserDefaults::standardUserDefaults().setString(QFileInfo(result.paths.first()).absolutePath(), folderKey);
        // The paths are set before chosen runs, because the loading it starts reads them from the
        // step.
        self->setFileURLs(result.paths);
        if (chosen)
            chosen();
    });
}

bool KXLogMatchingWizardStep::loadMatchingLayout(const QString& layoutName, QWidget*)
{
    // The layout's builder receives this step as its owner. When nothing is loaded the view stays
    // unset, and create gives up.
    QWidget* loaded = KPLayouts::load(layoutName, *this);
    if (!loaded)
        return false;
    setView(loaded);
    return true;
}

std::shared_ptr<KXQTakeXMLMatchingVideoClipWizardStep>
KXQTakeXMLMatchingVideoClipWizardStep::create(const QList<KXResourceOwnerRef>& owners)
{
    auto step = std::make_shared<KXQTakeXMLMatchingVideoClipWizardStep>();
    // The owners are set before the layout is loaded and before the first rematch, which needs
    // them.
    step->initWithResourceOwners(owners);
    if (!step->loadMatchingLayout(QStringLiteral("KXQTakeXMLMatchingVideoClipWizardStep"), nullptr))
        return nullptr;
    // The name is appended last, so it only decides between rows that the default descriptors
    // leave equal.
    QList<KPSortDescriptor> sort = step->defaultSortDescriptors();
    sort.append(KPSortDescriptor(QStringLiteral("resourceOwner.name")));
    step->placeholderArrayController()->setSortDescriptors(sort);
    step->rematch();
    step->updateSelectability();
    return step;
}

void KXQTakeXMLMatchingVideoClipWizardStep::chooseQTakeXMLs(QObject*)
{
    chooseFiles(QStringLiteral("Import QTake XML File"), QStringLiteral("importQTakePath"), [this] { loadQTakeClips(); });
}

// Collects the entries of all chosen files in file order and replaces the former candidates with
// them. Several entries for one file name are all kept. The rematch has to follow, since the rows
// still reflect the old candidates.
void KXQTakeXMLMatchingVideoClipWizardStep::loadQTakeClips()
{
    QVariantList entries;
    for (const QString& path : fileURLs())
        for (const KIDQTakeXMLClipRef& clip : KIDQTakeXMLFile(path).clips())
            entries.append(kpObjectValue(clip));
    setMatchCandidates(entries);
    rematch();
}

KXClipMatchRules KXQTakeXMLMatchingVideoClipWizardStep::clipMatchRules() const
{
    KXClipMatchRules rules;
    // Only the file name rule is set here; the other rules keep the defaults of KXClipMatchRules.
    rules.fileName = KXClipMatchRules::FileName::Exact;
    return rules;
}

KXClipMatchCandidate KXQTakeXMLMatchingVideoClipWizardStep::clipMatchCandidateForObject(const QVariant& candidate) const
{
    KXClipMatchCandidate keys;
    // A value that is not a QTake entry yields a candidate without a file name.
    if (const auto entry = kpObjectFromValue<KIDQTakeXMLClip>(candidate))
        keys.fileName = entry->filename();
    return keys;
}

// The options steps.

QVariantMap KXLogImportOptionsWizardStep::output() const
{
    // Reads the defaults, not the widgets, which works because the view stores each change as it
    // happens. The defaults keys are swapped for the output keys that transferEntry looks up.
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QVariantMap output;
    for (const Option& option : options())
        output.insert(option.outputKey, defaults.objectForKey(option.defaultsKey));
    output.insert(QStringLiteral("importBehavior"), defaults.objectForKey(behaviorKey()));
    return output;
}

bool KXLogImportOptionsWizardStep::loadOptionsLayout(const QString& layoutName)
{
    // Registered before the layout is loaded, because buildOptionsView reads these keys to set its
    // boxes. Where nothing was stored, all groups are ticked, and the false for the behaviour is
    // not 1 and so selects fill mode.
    QVariantMap registered;
    for (const Option& option : options())
        registered.insert(option.defaultsKey, true);
    registered.insert(behaviorKey(), false);
    KPUserDefaults::standardUserDefaults().registerDefaults(registered);
    QWidget* loaded = KPLayouts::load(layoutName, *this);
    if (!loaded)
        return false;
    setView(loaded);
    return true;
}

std::shared_ptr<KXQTakeXMLImportOptionsWizardStep> KXQTakeXMLImportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXQTakeXMLImportOptionsWizardStep>();
    if (!step->loadOptionsLayout(QStringLiteral("KXQTakeXMLImportOptionsWizardStep")))
        return nullptr;
    return step;
}

QList<KXLogImportOptionsWizardStep::Option> KXQTakeXMLImportOptionsWizardStep::options() const
{
    // Each row gives the defaults key, the output key and the title. The output key must match the
    // name transferEntry asks for, or the group would never be imported; the defaults key also
    // names the check box.
    return {{QStringLiteral("qTakeImportClipData"), QStringLiteral("importClipData"),
             QStringLiteral("Camera, scene, shot, take and reel")},
            {QStringLiteral("qTakeImportCameraData"), QStringLiteral("importCameraData"),
             QStringLiteral("F-stop, shutter and lens")},
            {QStringLiteral("qTakeImportRating"), QStringLiteral("importRating"), QStringLiteral("Rating")},
            {QStringLiteral("qTakeImportNotes"), QStringLiteral("importNotes"), QStringLiteral("Notes (into the comment)")},
            {QStringLiteral("qTakeImportLUT"), QStringLiteral("importLUT"),
             QStringLiteral("Look name and whether it is applied")}};
}

// The wizards.

KXLogImportWizard::KXLogImportWizard(std::shared_ptr<KXSelectionController> selection) : mSelection(std::move(selection)) {}

KXLogImportWizard::~KXLogImportWizard()
{
    // The panel may be held elsewhere and outlive the wizard, so it must not keep it as its
    // delegate.
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

KXSelectionController& KXLogImportWizard::selection() const
{
    // A wizard made without a selection controller works on the shared one.
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

KDManagedObjectContext* KXLogImportWizard::context() const
{
    return selection().mainContext();
}

void KXLogImportWizard::startWizard(QObject*)
{
    // The panel exists only after a successful preparation, so it is not touched otherwise.
    if (prepareWizard())
        mPanel->showPanel();
}

bool KXLogImportWizard::prepareWizard()
{
    const KXFolderRef folder = selection().currentFolder();
    if (!folder || !context())
        return false;
    QList<KXResourceOwnerRef> clips;
    // The question about a large folder comes before the steps are made, because creating the
    // matching step already runs a match.
    if (!kxClipsOfFolderForMatching(folder, largeFolderClipCount(), &clips))
        return false;
    setMediaBinFolder(folder);
    return prepareWizardWithClips(clips);
}

void KXLogImportWizard::setMediaBinFolder(const KXFolderRef& folder)
{
    // Both values are replaced together, and a null folder clears both, so the name and the ID do
    // not end up belonging to different folders.
    mBinName = folder ? folder->name() : QString();
    mMediaBinObjectID = folder ? KUManagedObjectCopying::permanentObjectID(folder) : KPManagedObjectID();
}

bool KXLogImportWizard::prepareWizardWithClips(const QList<KXResourceOwnerRef>& clips)
{
    mPanel = KXWizardPanelController::create();
    mMatchingStep = makeMatchingStep(clips);
    mOptionsStep = makeOptionsStep();
    // All three parts are needed. If one is missing the panel is dropped again, so a failed
    // preparation leaves nothing to show.
    if (!mPanel || !mMatchingStep || !mOptionsStep) {
        mPanel.reset();
        return false;
    }
    // shared_from_this requires the wizard to be owned by a shared_ptr already; one living on the
    // stack cannot be prepared.
    mPanel->setDelegate(std::static_pointer_cast<KXLogImportWizard>(shared_from_this()));
    // The steps are added in the order in which they are to be worked through: pairs first,
    // options second.
    mPanel->addStepController(mMatchingStep);
    mPanel->addStepController(mOptionsStep);
    // This hook for subclasses comes last, when the panel and both steps are in place.
    wizardPrepared();
    return true;
}

bool KXLogImportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    // Announces that this class handles the finish itself; other operations are left to the base
    // class.
    if (operation == KXWizardDelegateOperation::DidFinish)
        return true;
    return KXWizard::respondsToWizardOperation(operation);
}

void KXLogImportWizard::wizardDidFinish(KXWizardViewController&)
{
    KDManagedObjectContext* context = this->context();
    if (!mMatchingStep || !mOptionsStep || !context)
        return;
    // Options and rows are fetched before the lock is taken, so that the locked part holds only
    // the writing.
    const QVariantMap options = mOptionsStep->output();
    const QList<KXMatchingPlaceholderRef> rows = mMatchingStep->outputPlaceholders();
    context->lock();
    KPUndoManager* undo = context->undoManager().get();
    // The grouping turns the whole import into one undo step under the transaction's name. Lock,
    // undo group and transaction are closed in the reverse order of opening. A context without an
    // undo manager is written to without a group.
    if (undo) {
        undo->beginUndoGrouping();
        undo->setActionName(transactionName());
    }
    const KDManagedObjectTransactionRef transaction = context->beginTransactionWithName(transactionName());
    for (const KXMatchingPlaceholderRef& row : rows)
        processPlaceholder(row, options);
    context->endTransaction(transaction);
    if (undo)
        undo->endUndoGrouping();
    context->unlock();
}

void KXLogImportWizard::processPlaceholder(const KXMatchingPlaceholderRef& row, const QVariantMap& options)
{
    if (!row)
        return;
    // A row that does not lead to a video clip is skipped.
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(row->effectiveResourceOwner());
    if (!clip)
        return;
    // Has to come before the transfer, which writes the rating and the comment.
    kxEnsureUserInfo(clip);
    transferEntry(row->matchedObject(), clip, options);
}

QString KXQTakeXMLImportWizard::wizardTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    // The null check matters: without a matching step both pointers would be null and compare
    // equal.
    if (step && step == matchingWizardStepController())
        return QStringLiteral("Review Matching Clips");
    return QStringLiteral("Choose QTake XML Import Options");
}

QString KXQTakeXMLImportWizard::wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    KXLogMatchingWizardStep* matching = matchingWizardStepController();
    // The first step counts the log's entries, the second the rows that found a match, so the two
    // numbers can differ: four entries of which two share a clip need not give four clips.
    if (step && step == matching)
        return QStringLiteral("Found %1 entries in QTake XML for matching").arg(matching->matchCandidates().size());
    return QStringLiteral("Transferring values from QTake XML to %1 clips in Library")
        .arg(matching ? matching->numberOfMatchingPlaceholders() : 0);
}

std::shared_ptr<KXLogMatchingWizardStep> KXQTakeXMLImportWizard::makeMatchingStep(const QList<KXResourceOwnerRef>& clips)
{
    return KXQTakeXMLMatchingVideoClipWizardStep::create(clips);
}

std::shared_ptr<KXLogImportOptionsWizardStep> KXQTakeXMLImportWizard::makeOptionsStep()
{
    return KXQTakeXMLImportOptionsWizardStep::create();
}

// Copies one log entry into one clip, group by group. In fill mode a field is written only while
// it is empty; in overwrite mode it takes the log's value even if that is missing. With scene "12"
// in the clip and no scene in the log, fill keeps "12" and overwrite clears it.
void KXQTakeXMLImportWizard::transferEntry(const QVariant& value, const KXVideoClipRef& clip, const QVariantMap& options)
{
    const auto entry = kpObjectFromValue<KIDQTakeXMLClip>(value);
    if (!entry)
        return;
    // A missing setting converts to 0 and so means fill mode, which leaves existing values alone.
    const bool overwrite = options.value(QStringLiteral("importBehavior")).toInt() == 1;
    auto wanted = [&](const char* key) { return options.value(QString::fromLatin1(key)).toBool(); };
    // Values are read by key path, such as "clipData.scene", so a misspelt path is not caught when
    // compiling.
    auto value_ = [&](const char* path) { return entry->valueForKeyPath(QString::fromLatin1(path)); };
    auto setText = [&](const QString& current, const QVariant& from, const std::function<void(const QString&)>& set) {
        if (overwrite || kxIsEmpty(current))
            set(kxText(from));
    };
    if (wanted("importClipData")) {
        setText(clip->camera(), value_("clipData.camera"), [&](const QString& v) { clip->setCamera(v); });
        setText(clip->scene(), value_("clipData.scene"), [&](const QString& v) { clip->setScene(v); });
        setText(clip->shot(), value_("clipData.shot"), [&](const QString& v) { clip->setShot(v); });
        setText(clip->take(), value_("clipData.take"), [&](const QString& v) { clip->setTake(v); });
        // The reel name is kept in the timecode range, so a clip without a range gets none.
        if (const KXTimecodeRangeRef range = clip->timecodeRange())
            setText(range->reelName(), value_("clipData.roll"), [&](const QString& v) { range->setReelName(v); });
    }
    // No rating and a rating of 0 both count as empty, so fill mode replaces either.
    if (wanted("importRating") && (overwrite || clip->rating().value_or(0) == 0)) {
        const QVariant rating = value_("clipData.rating");
        // A rating missing from the log is written as no rating, not as 0.
        clip->setRating(rating.isValid() ? std::optional<qint64>(rating.toLongLong()) : std::nullopt);
    }
    if (wanted("importLUT")) {
        setText(clip->lookName(), value_("lutData.name"), [&](const QString& v) { clip->setLookName(v); });
        if (overwrite || !clip->lookEnabled()) {
            const QVariant apply = value_("lutData.apply");
            // A missing apply value leaves the setting undefined instead of turning it into false.
            clip->setLookEnabled(apply.isValid() ? std::optional<bool>(apply.toBool()) : std::nullopt);
        }
    }
    if (wanted("importCameraData")) {
        // Keeps a missing number apart from a real 0: without a value the field is unset.
        auto number = [&](const char* path) {
            const QVariant v = value_(path);
            return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
        };
        if (overwrite || !clip->fStop())
            clip->setFStop(number("cameraData.fStop"));
        if (overwrite || !clip->shutter())
            clip->setShutter(number("cameraData.shutter"));
        // A missing or zero lens is no lens: nothing is written in fill mode, the lens is cleared
        // in overwrite mode (never "0 mm").
        const QVariant lens = value_("cameraData.lens");
        // The fraction is cut off before the test: 50.0 gives "50 mm", while 0.5 becomes 0 and
        // counts as no lens.
        const int millimetres = lens.isValid() ? int(lens.toDouble()) : 0;
        if (millimetres != 0) {
            if (overwrite || clip->lens().isEmpty())
                clip->setLens(QStringLiteral("%1 mm").arg(millimetres));
        } else if (overwrite) {
            clip->setLens(QString());
        }
    }
    if (wanted("importNotes")) {
        QStringList notes;
        for (const char* key : {"noteData.note1", "noteData.note2", "noteData.note3", "noteData.note4", "noteData.note5"}) {
            const QString note = kxText(value_(key));
            // Empty notes are left out, so the comment gets no blank lines: with only notes 1 and
            // 3 filled it has two lines.
            if (!note.isEmpty())
                notes.append(note);
        }
        // The five notes count as one value: fill mode does not add them to an existing comment,
        // and overwrite mode empties the comment when the log has no notes.
        if (overwrite || clip->comment().isEmpty())
            clip->setComment(notes.join(QLatin1Char('\n')));
    }
}
