/*
 * Puts the offload rules on top of the base file selection step. initOffload copies the stored
 * switches into members, and a later change of a default arrives in ingestRuleDidChange, which
 * updates the member and then the rows, box, output and buttons that depend on it. The overrides
 * read these members instead of the defaults. Whether duplicate clips block Continue is remembered
 * until the arrangement changes.
 */
#include "app/ingest/KXOffloadMediaFileSelectionWizardStep.h"

#include "app/ingest/KXMediaFileSelectionRules.h"
#include "app/ingest/KXOffloadMediaFileSelectionAccessory.h"
#include "app/ingest/KXOffloadMediaFileSelectionSummary.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTreeView>
#include <typeinfo>

KP_REGISTER_CLASS(KXOffloadMediaFileSelectionWizardStep, KXMediaFileSelectionWizardStep);

namespace {
const QString kKXAllowDuplicatesIngest = QStringLiteral("allowDuplicatesIngest");
const QString kKXAllowPartialIngestKey = QStringLiteral("allowPartialIngest");
} // namespace

std::shared_ptr<KXOffloadMediaFileSelectionWizardStep>
KXOffloadMediaFileSelectionWizardStep::create(const std::shared_ptr<KIDInputDevice>& device)
{
    auto step = std::make_shared<KXOffloadMediaFileSelectionWizardStep>();
    if (!step->initOffload(device))
        KPException::raise(KPInvalidArgumentException, QStringLiteral("Could not load nib"));
    return step;
}

KXOffloadMediaFileSelectionWizardStep::KXOffloadMediaFileSelectionWizardStep() = default;

KXOffloadMediaFileSelectionWizardStep::~KXOffloadMediaFileSelectionWizardStep()
{
    // The callbacks capture this, so they are dropped before the other members go.
    mDefaultsObservations.clear();
}

bool KXOffloadMediaFileSelectionWizardStep::initOffload(const std::shared_ptr<KIDInputDevice>& device)
{
    // Defaults are registered before the first read, so that a key the user has not set yields its
    // registered value.
    KXOffloadMediaFileSelectionAccessory::registerDefaults();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    mAllowDuplicatesIngest = defaults.boolForKey(kKXAllowDuplicatesIngest);
    mAllowPartialIngest = defaults.boolForKey(kKXAllowPartialIngestKey);
    // Unknown keys have no member and are skipped, here and in ingestRuleDidChange.
    for (const QString& key : KXOffloadMediaFileSelectionAccessory::displayFilterKeys())
        if (bool* on = displayFilter(key))
            *on = defaults.boolForKey(key);
    // The switches are loaded by now, so an override that runs during the base set-up finds the
    // stored values and not the false initialisers.
    if (!initWithInputDevice(device))
        return false;

    // If the offload accessory cannot be made, the content already in the accessory view stays.
    // Otherwise its direct children are deleted first, so the two sets of controls do not share
    // the layout. findChildren returns a separate list, which makes deleting inside the loop
    // possible.
    if (auto accessory = KXOffloadMediaFileSelectionAccessory::create(); accessory && accessoryView()) {
        for (QWidget* child : accessoryView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        accessoryView()->layout()->addWidget(accessory->view());
        setAccessoryController(accessory);
    }
    updateEnabledColumnWidth();

    KPUserDefaultsController& controller = KPUserDefaultsController::sharedUserDefaultsController();
    QStringList keys{kKXAllowDuplicatesIngest, kKXAllowPartialIngestKey};
    keys += KXOffloadMediaFileSelectionAccessory::displayFilterKeys();
    // One observation per key, on paths such as "values.allowPartialIngest". The callback holds
    // its own copy of the key, as the loop variable is gone when it runs.
    for (const QString& key : keys)
        mDefaultsObservations.push_back(
            kpObserve(&controller, QStringLiteral("values.") + key, 0,
                      [this, key](const QString&, KPObject*, const KPKeyValueChange&) { ingestRuleDidChange(key); }));
    return true;
}

void KXOffloadMediaFileSelectionWizardStep::ingestRuleDidChange(const QString& key)
{
    // The value is read again from the defaults and compared with the member, so a notification
    // without a real change costs no refresh.
    const bool value = KPUserDefaults::standardUserDefaults().boolForKey(key);
    if (key == kKXAllowDuplicatesIngest || key == kKXAllowPartialIngestKey) {
        bool& stored = key == kKXAllowDuplicatesIngest ? mAllowDuplicatesIngest : mAllowPartialIngest;
        if (stored == value)
            return;
        stored = value;
        // The stored rule must change before these calls: fillEnablementContext and
        // refreshProgressBox take it from the member. Buttons come after the rows and the output,
        // because whether Continue is possible is judged on the new state.
        updateEnablabilityOfAllPlaceholders();
        updateProgressBox();
        updateOutput();
        updateButtonStates();
        if (key == kKXAllowPartialIngestKey)
            updateEnabledColumnWidth();
        // Locks and check boxes changed: the display filter of locked duplicates too.
        updateDisplayFilters();
        return;
    }
    bool* on = displayFilter(key);
    if (!on || *on == value)
        return;
    *on = value;
    updateDisplayFilters();
}

// Returns a pointer so that initOffload and ingestRuleDidChange can share one mapping from key to
// member, for reading and for writing. A new display switch needs its branch here and its test in
// displayFiltersKeep.
bool* KXOffloadMediaFileSelectionWizardStep::displayFilter(const QString& key)
{
    if (key == QLatin1String("importHideOneFrameSequences"))
        return &mHideOneFrameSequences;
    if (key == QLatin1String("hideReferencedFilesOutsideScanDirectory"))
        return &mHideFilesOutsideScanDirectory;
    if (key == QLatin1String("hideDuplicates"))
        return &mHideDuplicates;
    if (key == QLatin1String("offloadClipsOnly"))
        return &mClipsOnly;
    return nullptr;
}

void KXOffloadMediaFileSelectionWizardStep::updateEnabledColumnWidth()
{
    if (QTreeView* outline = outlineView()) {
        outline->setColumnWidth(0, mAllowPartialIngest ? 20 : 1);
        outline->viewport()->update();
    }
}

void KXOffloadMediaFileSelectionWizardStep::fillEnablementContext(KXMediaFileSelectionRules::EnablementContext& context) const
{
    // The base fills the context first; setting the offload fields before it would let the base
    // overwrite them.
    KXMediaFileSelectionWizardStep::fillEnablementContext(context);
    context.offloadRules = true;
    context.allowDuplicatesIngest = mAllowDuplicatesIngest;
}

void KXOffloadMediaFileSelectionWizardStep::arrangedObjectsDidChange()
{
    // Forgotten before the base call, so that a button update made from there works out the answer
    // for the new rows.
    mHasDuplicateClips.reset();
    KXMediaFileSelectionWizardStep::arrangedObjectsDidChange();
}

void KXOffloadMediaFileSelectionWizardStep::updateButtonStates()
{
    // The base decides first, and this override can take Continue away but does not grant it.
    KXMediaFileSelectionWizardStep::updateButtonStates();
    if (!canProceedToNextStep() || mAllowDuplicatesIngest || mAllowPartialIngest)
        return;
    // Known per arrangement: marking thousands of rows asks this once per row.
    if (!mHasDuplicateClips)
        mHasDuplicateClips =
            KXOffloadMediaFileSelectionSummary::duplicatesRefuseContinue(arrangedPlaceholders(), false, false);
    if (*mHasDuplicateClips)
        setCanProceedToNextStep(false);
}

void KXOffloadMediaFileSelectionWizardStep::refreshProgressBox()
{
    using namespace KXOffloadMediaFileSelectionSummary;
    // During a scan the colour alone is set; text and log button keep what they had, since the
    // counts are not final.
    if (fileScanner()->scanning()) {
        setProgressMessageBoxColor(colorForState(BoxState::Normal));
        return;
    }
    const Counts counts =
        countsForPlaceholders(arrangedPlaceholders(), fileScanner()->ignoredFolders(), fileScanner()->ignoredFiles());
    const Summary summary = summaryForCounts(counts, mAllowDuplicatesIngest);
    if (QPushButton* button = detailedLogButton())
        button->setVisible(summary.showsLogButton);
    setProgressMessageBoxColor(colorForState(summary.state));
    // An empty summary leaves the label's present text and visibility alone.
    if (QLabel* field = progressMessageTextField(); field && !summary.text.isEmpty()) {
        field->show();
        field->setText(summary.text);
    }
}

QString KXOffloadMediaFileSelectionWizardStep::detailedLogText() const
{
    return KXOffloadMediaFileSelectionSummary::detailedLogText(
        scanDirectory(), fileScanner()->ignoredFolders(), fileScanner()->ignoredFiles(), fileScanner()->ignoredReasons());
}

QString KXOffloadMediaFileSelectionWizardStep::scanDirectoryRelativePathFromPath(const QString& path) const
{
    return KXMediaFileSelectionRules::relativePathFromFolder(path, scanDirectory());
}

void KXOffloadMediaFileSelectionWizardStep::fileScannerDidFinish(KIDPlaceholderImportFileScanner* scanner)
{
    // The box is updated after the base has dealt with the end of the scan, so it reflects
    // whatever the base changed.
    KXMediaFileSelectionWizardStep::fileScannerDidFinish(scanner);
    updateProgressBox();
}

void KXOffloadMediaFileSelectionWizardStep::fileScannerDidAbort(KIDPlaceholderImportFileScanner* scanner)
{
    KXMediaFileSelectionWizardStep::fileScannerDidAbort(scanner);
    updateProgressBox();
}

bool KXOffloadMediaFileSelectionWizardStep::displayFiltersKeep(const XBPlaceholder& placeholder) const
{
    // Called for every row of each filter pass: the switches are plain members.
    if (!mHideOneFrameSequences && !mHideFilesOutsideScanDirectory && !mHideDuplicates && !mClipsOnly)
        return true;
    const auto* file = dynamic_cast<const XBFilePlaceholder*>(&placeholder);
    // Casting a null file gives a null clip, so rows that are not files need no test of their own.
    const auto* clip = dynamic_cast<const XBClipPlaceholder*>(file);
    if (mHideOneFrameSequences && clip && clip->isSequence() && clip->fileCount() == 1)
        return false;
    // With no scan folder there is no inside or outside, and the switch hides nothing.
    if (mHideFilesOutsideScanDirectory && file && !scanDirectory().isEmpty() &&
        !KXMediaFileSelectionRules::isPathInsideFolder(file->path(), scanDirectory()))
        return false;
    // Allowing duplicates turns this switch off. The limit is stricter than the summary's: a row
    // of probability 0.5 is counted there as a duplicate but stays visible here, while 0.95 is
    // hidden.
    if (mHideDuplicates && file && !mAllowDuplicatesIngest && file->duplicateProbability() > 0.9f)
        return false;
    // Compares the exact type, because a dynamic_cast would match clip rows too, as they derive
    // from XBFilePlaceholder.
    if (mClipsOnly && typeid(placeholder) == typeid(XBFilePlaceholder))
        return false;
    return true;
}
