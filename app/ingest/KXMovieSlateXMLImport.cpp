/*
 * Imports MovieSlate XML logs into library clips through a wizard with a matching step and an
 * options step. The matching step reads the chosen files into candidate entries and pairs them
 * with the clips, using criteria held in the user defaults. Those defaults are the state shared by
 * the controls, the matching rules and the wizard: the seconds field writes to them, and
 * defaultsDidChange() turns a relevant change into a new match. The options step offers the groups
 * of values to copy, and the wizard's transferEntry() writes the chosen groups from one entry into
 * one clip. Layouts and the start function are registered during static initialization, so they
 * can be found by name later.
 */
#include "app/ingest/KXMovieSlateXMLImport.h"

#include "app/shell/KXXandorackActionTarget.h"
#include "extensions/appkit/KUAlertInitializer.h"
#include "extensions/strings/KUStringDuration.h"
#include "inputdevice/formats/logs/KIDMovieSlateXMLFile.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

KP_REGISTER_CLASS(KXMovieSlateXMLMatchingVideoClipWizardStep, KXLogMatchingWizardStep);
KP_REGISTER_CLASS(KXMovieSlateXMLImportOptionsWizardStep, KXLogImportOptionsWizardStep);
KP_REGISTER_CLASS(KXMovieSlateXMLImportWizard, KXLogImportWizard);

namespace {
using Step = KXMovieSlateXMLMatchingVideoClipWizardStep;

// The lambda exists for its side effect: initializing this constant registers the start function
// at program load. The cast goes to the base wizard type, so an object of another kind is ignored
// instead of being called through a wrong pointer.
const bool kxMovieSlateStartFunctionRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXMovieSlateXMLImportWizard"),
                                                   QStringLiteral("startWizard:"), [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXLogImportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

// Builds the bar of controls above the matching view and hands the widgets that change later back
// to the step. The step keeps them in QPointers, which become null when the widgets are destroyed,
// so it can outlive its view. An owner that isn't this step yields null.
QWidget* kxBuildMovieSlateMatchingView(KPResponder& owner)
{
    auto* step = dynamic_cast<Step*>(&owner);
    if (!step)
        return nullptr;
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* choose = new QPushButton(QStringLiteral("Choose MovieSlate XML…"), bar);
    choose->setObjectName(QStringLiteral("chooseButton"));
    layout->addWidget(choose);
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Timecode"), Step::matchByTimecodeKey, bar));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("File name"), Step::matchByFileNameKey, bar));
    layout->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Creation date within"), Step::matchByCreationDateKey, bar));
    auto* seconds = new QDoubleSpinBox(bar);
    seconds->setObjectName(Step::matchDateSecondsKey);
    // The field covers zero to one day, 86400 seconds. A stored value outside that range is shown
    // clamped.
    seconds->setRange(0, 24 * 3600);
    seconds->setDecimals(0);
    seconds->setSuffix(QStringLiteral(" s"));
    // The stored value is set before the signal is connected, so filling the field doesn't write a
    // rounded or clamped number back to the defaults.
    seconds->setValue(KPUserDefaults::standardUserDefaults().doubleForKey(Step::matchDateSecondsKey));
    QObject::connect(seconds, &QDoubleSpinBox::valueChanged, seconds, [](double value) {
        KPUserDefaults::standardUserDefaults().setDouble(value, Step::matchDateSecondsKey);
    });
    layout->addWidget(seconds);
    auto* window = new QLabel(step->matchDateTime(), bar);
    window->setObjectName(QStringLiteral("matchDateTime"));
    layout->addWidget(window);
    auto* files = new QLabel(bar);
    files->setObjectName(QStringLiteral("fileStatusLabel"));
    layout->addWidget(files);
    // The button is the context object, so the connection ends with the button and not with the
    // step. The step captured here must therefore stay alive as long as the button can be clicked.
    QObject::connect(choose, &QPushButton::clicked, choose, [step] { step->chooseMovieSlateXMLs(); });
    step->setFileStatusLabel(files);
    step->setMatchDateTimeLabel(window);
    step->setMatchDateSecondsField(seconds);
    QWidget* view = KXMatchingWizardStepController::buildMatchingView(*step, bar);
    if (view)
        view->setObjectName(QStringLiteral("KXMovieSlateXMLMatchingVideoClipWizardStep"));
    return view;
}

const KPLayoutRegistration kKXMovieSlateMatchingLayout("KXMovieSlateXMLMatchingVideoClipWizardStep",
                                                       kxBuildMovieSlateMatchingView);

// An absent value becomes an empty string, which is what lets an overwriting transfer clear a text
// field.
QString kxEntryText(const QVariant& value)
{
    return value.isValid() ? value.toString() : QString();
}
} // namespace

// The order matters here. The window text is set before the layout is loaded because the view
// builder reads matchDateTime() for its label. The defaults are recorded before observation
// starts, so the first notification is compared with real values and not with an empty list.
// Returns null when the layout can't be loaded.
std::shared_ptr<Step> Step::create(const QList<KXResourceOwnerRef>& owners)
{
    auto step = std::make_shared<Step>();
    step->initWithResourceOwners(owners);
    step->mMatchDateTime = KUStringDuration::humanReadableStringForTimeInterval(
        KPUserDefaults::standardUserDefaults().doubleForKey(matchDateSecondsKey));
    if (!step->loadMatchingLayout(QStringLiteral("KXMovieSlateXMLMatchingVideoClipWizardStep"), nullptr))
        return nullptr;
    // The owner's name is appended last, so it only orders rows that the default descriptors leave
    // equal.
    QList<KPSortDescriptor> sort = step->defaultSortDescriptors();
    sort.append(KPSortDescriptor(QStringLiteral("resourceOwner.name")));
    step->placeholderArrayController()->setSortDescriptors(sort);
    step->mObservedDefaults = step->matchingDefaults();
    step->observeUserDefaults();
    step->rematch();
    step->updateSelectability();
    return step;
}

Step::~KXMovieSlateXMLMatchingVideoClipWizardStep() = default;

// The position in this list is part of the contract: defaultsDidChange() reads the date window at
// index 3. A new criterion belongs at the end, or that index must change with it.
QVariantList Step::matchingDefaults() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    return {defaults.boolForKey(matchByTimecodeKey), defaults.boolForKey(matchByFileNameKey),
            defaults.boolForKey(matchByCreationDateKey), defaults.doubleForKey(matchDateSecondsKey)};
}

// Compares a fresh snapshot with the last one seen, so changes to unrelated defaults cost no
// rematch. The snapshot is replaced before any control is touched.
void Step::defaultsDidChange()
{
    const QVariantList now = matchingDefaults();
    if (now == mObservedDefaults)
        return;
    const bool windowChanged = now.value(3) != mObservedDefaults.value(3);
    mObservedDefaults = now;
    if (windowChanged) {
        // The seconds are truncated to a whole number for the text: a stored 30.9 is described as
        // 30 seconds.
        mMatchDateTime = KUStringDuration::humanReadableStringForTimeInterval(double(qint64(now.value(3).toDouble())));
        if (mMatchDateTimeLabel)
            mMatchDateTimeLabel->setText(mMatchDateTime);
        // The window registered on the first start arrives after the field was made.
        if (mMatchDateSecondsField && mMatchDateSecondsField->value() != now.value(3).toDouble()) {
            // Without the blocker, setValue() would trigger the handler that saves the field's
            // number. As the field has no decimals, a stored 30.4 would then be overwritten with
            // 30.
            const QSignalBlocker blocker(mMatchDateSecondsField);
            mMatchDateSecondsField->setValue(now.value(3).toDouble());
        }
    }
    setNeedsRematch();
}

// Reads the defaults afresh on each call instead of using mObservedDefaults, so a match uses the
// values current when it runs.
KXClipMatchRules Step::clipMatchRules() const
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    KXClipMatchRules rules;
    rules.timecode = defaults.boolForKey(matchByTimecodeKey);
    rules.fileName =
        defaults.boolForKey(matchByFileNameKey) ? KXClipMatchRules::FileName::IgnoringCase : KXClipMatchRules::FileName::Off;
    rules.date = defaults.boolForKey(matchByCreationDateKey);
    rules.dateWindowSeconds = defaults.doubleForKey(matchDateSecondsKey);
    return rules;
}

// Extracts the keys an entry is matched by. A value that isn't a MovieSlate clip gives
// default-constructed keys, and an entry without an in timecode leaves inFrame untouched, so that
// a missing timecode isn't mistaken for frame 0.
KXClipMatchCandidate Step::clipMatchCandidateForObject(const QVariant& candidate) const
{
    KXClipMatchCandidate keys;
    if (const auto entry = kpObjectFromValue<KIDMovieSlateXMLClip>(candidate)) {
        keys.fileName = entry->fileName();
        if (entry->timecodeInFrame().isValid())
            keys.inFrame = entry->timecodeInFrame().toLongLong();
        keys.dateSeconds = KXClipMatcher::secondsOfDate(entry->dateCreated());
    }
    return keys;
}

// Proceeding needs at least one matching row, at least one selected row and no duplicates: with 5
// matching, 2 selected and 1 duplicate it stays blocked. During a rematch the counts are still in
// flux, so the decision is skipped.
void Step::markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    KXLogMatchingWizardStep::markedStateDidChange(placeholder);
    if (isRematching())
        return;
    setCanProceedToNextStep(numberOfMatchingPlaceholders() > 0 && numberOfSelectedPlaceholders() > 0 &&
                            numberOfDuplicatePlaceholders() == 0);
}

// Claims BecomeActive in addition to the operations the base class answers, as this class
// implements becomeActive().
bool Step::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::BecomeActive || KXLogMatchingWizardStep::respondsToStepOperation(operation);
}

// The chooser opens by itself only when there are no duplicates. If there are some and the warning
// is suppressed, neither alert nor chooser appears, and the button in the view remains the way to
// pick files.
void Step::becomeActive()
{
    KXLogMatchingWizardStep::becomeActive();
    if (numberOfDuplicatePlaceholders() != 0) {
        if (KPUserDefaults::standardUserDefaults().boolForKey(dontWarnDuplicatesKey))
            return;
        auto alert = std::make_shared<KUSuppressibleAlert>(KUAlertInitializer::alertWithMessageText(
            QStringLiteral("Some duplicate clips are detected"), QStringLiteral("Ok"), QString(), QString(),
            dontWarnDuplicatesKey,
            QStringLiteral(
                "Using the current matching options, some clips are duplicate (E.g. they have the same file name "
                "or timecode)\nDuplicate clips can not be matched, please refine the matching options or choose a "
                "different folder to match.")));
        alert->alert.style = KPAlertStyle::Informational;
        // The empty callback captures the shared pointer so that the suppressible alert stays
        // alive for as long as the presenter holds the callback.
        KPPresenter::shared().presentAlert(alert->alert, view() ? view()->window() : nullptr, [alert](int) {});
        return;
    }
    chooseMovieSlateXMLs();
}

void Step::chooseMovieSlateXMLs(QObject*)
{
    chooseFiles(QStringLiteral("Import MovieSlate XML File"), QStringLiteral("importMovieSlatePath"),
                [this] { loadMovieSlateClips(); });
}

// Gathers the clips of the chosen files into one candidate list and matches again. When no clip is
// found, it returns before touching the candidates or the status text, so those of an earlier load
// remain.
void Step::loadMovieSlateClips()
{
    QVariantList entries;
    for (const QString& path : fileURLs())
        for (const KIDMovieSlateXMLClipRef& clip : KIDMovieSlateXMLFile(path).clips())
            entries.append(kpObjectValue(clip));
    if (entries.isEmpty()) {
        KPAlert alert;
        alert.messageText = QStringLiteral("No MovieSlate clips found");
        alert.informativeText =
            QStringLiteral("No MovieSlate clips were found in the chosen file.\nPlease choose a different file.");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().presentAlert(alert, view() ? view()->window() : nullptr, [](int) {});
        return;
    }
    setMatchCandidates(entries);
    const QStringList files = fileURLs();
    // One file is shown by name and several by their number: files with 12 and 8 clips give "2 XML
    // files, 20 clips".
    mFileStatusText =
        (files.size() == 1 ? QFileInfo(files.first()).fileName() : QStringLiteral("%1 XML files").arg(files.size())) +
        QStringLiteral(", %1 clips").arg(entries.size());
    if (mFileStatusLabel)
        mFileStatusLabel->setText(mFileStatusText);
    // Runs after setMatchCandidates(), so that the new entries are the ones matched.
    rematch();
}

std::shared_ptr<KXMovieSlateXMLImportOptionsWizardStep> KXMovieSlateXMLImportOptionsWizardStep::create()
{
    auto step = std::make_shared<KXMovieSlateXMLImportOptionsWizardStep>();
    if (!step->loadOptionsLayout(QStringLiteral("KXMovieSlateXMLImportOptionsWizardStep")))
        return nullptr;
    return step;
}

// The middle string of each row is the name transferEntry() asks for. If it is renamed on one side
// only, the lookup there yields false and that group is skipped without any message.
QList<KXLogImportOptionsWizardStep::Option> KXMovieSlateXMLImportOptionsWizardStep::options() const
{
    return {{QStringLiteral("movieSlateImportCamSceneTake"), QStringLiteral("importCamSceneTake"),
             QStringLiteral("Camera, scene and take")},
            {QStringLiteral("movieSlateImportReel"), QStringLiteral("importReel"), QStringLiteral("Reel")},
            {QStringLiteral("movieSlateImportInOutPoints"), QStringLiteral("importInOutPoints"),
             QStringLiteral("In and out points (versions in this bin)")},
            {QStringLiteral("movieSlateImportCircled"), QStringLiteral("importCircled"), QStringLiteral("Circled take")},
            {QStringLiteral("movieSlateImportRating"), QStringLiteral("importRating"), QStringLiteral("Rating")},
            {QStringLiteral("movieSlateImportComments"), QStringLiteral("importComments"), QStringLiteral("Comments")},
            {QStringLiteral("movieSlateImportFilter"), QStringLiteral("importFilter"), QStringLiteral("Filter")}};
}

namespace {
const KPLayoutRegistration kKXMovieSlateOptionsLayout("KXMovieSlateXMLImportOptionsWizardStep",
                                                      KXLogImportOptionsWizardStep::buildOptionsView);
} // namespace

// A null step, or one that isn't the current matching step, gets the options title. The matching
// title changes once files have been chosen.
QString KXMovieSlateXMLImportWizard::wizardTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    KXLogMatchingWizardStep* matching = matchingWizardStepController();
    if (step && step == matching)
        return matching->fileURLs().isEmpty() ? QStringLiteral("Choose a MovieSlate XML")
                                              : QStringLiteral("Review matching MovieSlate clips");
    return QStringLiteral("Choose MovieSlate XML Import Options");
}

QString KXMovieSlateXMLImportWizard::wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController* step)
{
    KXLogMatchingWizardStep* matching = matchingWizardStepController();
    // The count falls back to 0 while no matching step exists.
    const qint64 matched = matching ? matching->numberOfMatchingPlaceholders() : 0;
    if (step && step == matching)
        return matching->fileURLs().isEmpty() ? QString()
                                              : QStringLiteral("Found %1 clips in MovieSlate XML that match").arg(matched);
    return QStringLiteral("Transferring values from MovieSlate XML to %1 clips in Library").arg(matched);
}

std::shared_ptr<KXLogMatchingWizardStep> KXMovieSlateXMLImportWizard::makeMatchingStep(const QList<KXResourceOwnerRef>& clips)
{
    return Step::create(clips);
}

std::shared_ptr<KXLogImportOptionsWizardStep> KXMovieSlateXMLImportWizard::makeOptionsStep()
{
    return KXMovieSlateXMLImportOptionsWizardStep::create();
}

// Gives first-time users timecode matching and a 30 second window. It tests whether the key is
// stored, not its value, because boolForKey() alone can't tell a choice of false from no choice; a
// user who switched timecode matching off keeps it off.
void KXMovieSlateXMLImportWizard::wizardPrepared()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    if (!defaults.persistentDomain().contains(Step::matchByTimecodeKey))
        defaults.setBool(true, Step::matchByTimecodeKey);
    if (!defaults.persistentDomain().contains(Step::matchDateSecondsKey))
        defaults.setDouble(30.0, Step::matchDateSecondsKey);
}

// Climbs from the version's folder towards the root, and the first decisive folder met settles the
// answer. At each level the clip lists root is tested before the start folder, so it wins if both
// are the same folder. A null version, or one without a bin or folder, skips the loop and is
// accepted only when the wizard has no start folder.
bool KXMovieSlateXMLImportWizard::isVersionInImportBin(const KXVersionRef& version) const
{
    const KXMediaBinInfoRef bin = version ? version->mediaBin() : nullptr;
    for (KXFolderRef folder = bin ? bin->folder() : nullptr; folder; folder = folder->parent()) {
        if (folder->isImportedClipListsRootFolder())
            return false;
        if (!mediaBinObjectID().isNull() && folder->objectID() == mediaBinObjectID())
            return true;
    }
    // Started on no folder: every version outside "Imported Clip Lists".
    return !!mediaBinObjectID().isNull();
}

// Copies the wanted groups of one entry into one clip. An importBehavior of 1 overwrites; any
// other value, or none, fills only fields that are still empty. Overwriting also applies missing
// values: a clip with camera "A" ends up with an empty camera if the entry has none.
void KXMovieSlateXMLImportWizard::transferEntry(const QVariant& value, const KXVideoClipRef& clip, const QVariantMap& options)
{
    const auto entry = kpObjectFromValue<KIDMovieSlateXMLClip>(value);
    if (!entry)
        return;
    const bool overwrite = options.value(QStringLiteral("importBehavior")).toInt() == 1;
    auto wanted = [&](const char* key) { return options.value(QString::fromLatin1(key)).toBool(); };
    auto text = [&](const char* key) { return kxEntryText(entry->valueForKey(QString::fromLatin1(key))); };
    if (wanted("importCamSceneTake")) {
        if (overwrite || clip->camera().isEmpty())
            clip->setCamera(text("cam"));
        if (overwrite || clip->scene().isEmpty())
            clip->setScene(text("scene"));
        if (overwrite || clip->take().isEmpty())
            clip->setTake(text("take"));
    }
    // The range may be null. Reel name and in and out points are then skipped, while the remaining
    // groups are still copied.
    const KXTimecodeRangeRef range = clip->timecodeRange();
    if (wanted("importReel") && range && (overwrite || range->reelName().isEmpty()))
        range->setReelName(text("roll"));
    if (wanted("importInOutPoints") && range && range->startFrame() && range->endFrameInclusive()) {
        const qint64 start = *range->startFrame();
        // Points are stored as offsets from the clip's first frame. For a clip from frame 86400 to
        // 86499 inclusive, the last offset is 99.
        const qint64 last = *range->endFrameInclusive() - start;
        // Accepts only a frame strictly inside the clip and otherwise returns the given clip
        // boundary. With start 86400 and last 99, frame 86424 gives 24, while 86400 (offset 0) and
        // 86600 (offset 200) fall back. A missing frame becomes -1 and falls back too.
        auto point = [&](const QVariant& frame, qint64 otherwise) {
            const qint64 offset = frame.isValid() ? frame.toLongLong() - start : -1;
            return offset > 0 && offset < last ? offset : otherwise;
        };
        const qint64 in = point(entry->timecodeInFrame(), 0);
        const qint64 out = point(entry->timecodeOutFrame(), last);
        for (const KXVersionRef& version : clip->videoVersions()) {
            const auto video = std::dynamic_pointer_cast<KXVideoVersion>(version);
            if (!video || !isVersionInImportBin(version))
                continue;
            // Both an empty optional and -1 count as unset. An in point of 0 counts as set and is
            // kept unless overwriting.
            if (overwrite || video->inPoint().value_or(-1) == -1)
                video->setInPoint(in);
            if (overwrite || video->outPointInclusive().value_or(-1) == -1)
                video->setOutPointInclusive(out);
        }
    }
    // A flag of false is treated like an unset one, so only a clip already flagged true is
    // protected from the entry.
    if (wanted("importCircled") && (overwrite || !clip->flag().value_or(false))) {
        const QVariant circled = entry->valueForKey(QStringLiteral("circledTake"));
        clip->setFlag(circled.isValid() ? std::optional<bool>(circled.toBool()) : std::nullopt);
    }
    // A rating of 0 counts as unrated and may be filled without overwriting.
    if (wanted("importRating") && (overwrite || clip->rating().value_or(0) == 0)) {
        const QVariant rating = entry->valueForKey(QStringLiteral("pictureRating"));
        clip->setRating(rating.isValid() ? std::optional<qint64>(rating.toLongLong()) : std::nullopt);
    }
    if (wanted("importComments")) {
        QString comment;
        // Comments are joined with a blank line between them. The separator depends on the text so
        // far, so empty comments at the start add none: "", "a", "b" becomes "a", a blank line,
        // "b".
        for (const QString& line : entry->comments()) {
            if (!comment.isEmpty())
                comment += QStringLiteral("\n\n");
            comment += line;
        }
        if (overwrite || clip->comment().isEmpty())
            clip->setComment(comment);
    }
    if (wanted("importFilter") && (overwrite || clip->filter().isEmpty()))
        clip->setFilter(text("filter"));
}
