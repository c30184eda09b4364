/*
 * Runs the REDCINE-X export from the current selection to the files on disk. prepareWizard() takes
 * the bin's details from the selection, creates the panel and both steps and makes the wizard the
 * panel's delegate; the panel then asks for titles and finally calls wizardShouldFinish(). That
 * method pairs the chosen versions with their media files, builds the Lua script in memory, asks
 * for a path, updates the sidecars and writes the script last. The static sidecar helpers use no
 * wizard state, so they can be called without a panel.
 */
#include "app/exchange/KXREDCineXExportWizard.h"

#include "app/exchange/KXExchangeWizardSupport.h"
#include "app/exchange/KXREDCineXExportOptionsWizardStep.h"
#include "app/exchange/formats/KXRMDExporter.h"
#include "app/exchange/formats/KXREDCineXLuaExporter.h"
#include "app/shell/KXXandorackActionTarget.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardOutputs.h"
#include "app/wizards/KXWizardPanelController.h"
#include "inputdevice/KIDSidecarFiles.h"
#include "inputdevice/devices/KIDR3DInputDevice.h"
#include "inputdevice/formats/cards/KIDCardFormats.h"
#include "jobs/registration/KXJobsContextInserts.h"
#include "model/KXMetadata.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFileNames.h"
#include "platform/core/KPException.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

KP_REGISTER_CLASS(KXREDCineXExportWizard, KXWizard);

namespace {
// The constant exists for its initializer, which registers the start function during static
// initialization. The cast makes the call do nothing for an object of another class.
const bool kxREDCineXExportWizardStartRegistered = [] {
    KXXandorackActionTarget::registerStartFunction(QStringLiteral("KXREDCineXExportWizard"), QStringLiteral("startWizard:"),
                                                   [](KPObject& object, QObject* sender) {
                                                       if (auto* wizard = dynamic_cast<KXREDCineXExportWizard*>(&object))
                                                           wizard->startWizard(sender);
                                                   });
    return true;
}();

// QString tells null from empty; this turns a null text into an empty, non-null one, so the user
// info carries no null strings from unset logging fields.
QString kxTextOrEmpty(const QString& text)
{
    return text.isNull() ? QString("") : text;
}

} // namespace

KXREDCineXExportWizard::KXREDCineXExportWizard() : KXREDCineXExportWizard(nullptr) {}

KXREDCineXExportWizard::KXREDCineXExportWizard(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
}

// The panel is handed out by wizardPanelController() and can outlive the wizard, so its link back
// is cleared here.
KXREDCineXExportWizard::~KXREDCineXExportWizard()
{
    if (mPanel)
        mPanel->setDelegate(nullptr);
}

// Resolved again at each call: without a selection of its own, the wizard uses whatever the shared
// controller is at that moment.
KXSelectionController& KXREDCineXExportWizard::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

QStringList KXREDCineXExportWizard::suitableInputDeviceIdentifiers() const
{
    return {KIDR3DInputDevice::staticIdentifier()};
}

QString KXREDCineXExportWizard::folderTypeString() const
{
    return KXExchangeWizardSupport::folderKindWord(mFolderType);
}

void KXREDCineXExportWizard::startWizard(QObject* sender)
{
    (void)sender;
    if (prepareWizard())
        mPanel->showPanel();
}

// Must succeed before the panel can be shown. Without a usable selection it returns before
// touching any member; if the panel or a step cannot be made, it returns before anything is
// connected. The steps are added in the order the user walks through them.
bool KXREDCineXExportWizard::prepareWizard()
{
    const std::optional<KXExchangeWizardSupport::ExportSelection> source =
        KXExchangeWizardSupport::exportSelection(selection());
    if (!source)
        return false;
    // Copied once, so the subtitle, the suggested file name and the script's bin ID stay those of
    // the start even if the selection changes while the panel is open.
    mFolderType = source->folderType;
    mBinName = source->binName;
    mMediaBinObjectID = source->mediaBinObjectID;

    mPanel = KXWizardPanelController::create();
    mResourceStep = KXVideoResourceSelectionWizardStep::create();
    mOptionsStep = KXREDCineXExportOptionsWizardStep::create();
    if (!mPanel || !mResourceStep || !mOptionsStep)
        return false;
    // shared_from_this() needs a wizard already owned by a shared_ptr; for one on the stack it
    // would throw.
    mPanel->setDelegate(std::static_pointer_cast<KXREDCineXExportWizard>(shared_from_this()));
    KXExchangeWizardSupport::addResourceStep(*mPanel, mResourceStep, videoVersionFilterPredicate(),
                                             QStringLiteral("suitable for REDCINE-X export"), *source);
    mOptionsStep->setFinishButtonTitle(QStringLiteral("Save Lua…"));
    mPanel->addStepController(mOptionsStep);
    return true;
}

// Announces the finish check this class implements; every other operation is answered by the base
// class.
bool KXREDCineXExportWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    return operation == KXWizardDelegateOperation::ShouldFinish || KXWizard::respondsToWizardOperation(operation);
}

QString KXREDCineXExportWizard::wizardTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    // The null check matters: mResourceStep is null until prepareWizard() has run, and a null step
    // would otherwise compare equal to it.
    if (step && step == mResourceStep.get())
        return QStringLiteral("Choose Clips and Media Files for REDCINE-X Lua Script Export");
    if (step && step == mOptionsStep.get())
        return QStringLiteral("Choose REDCINE-X Lua Options");
    return QString();
}

QString KXREDCineXExportWizard::wizardSubTitleForStep(KXWizardViewController& wizard, KXWizardStepController* step)
{
    (void)wizard;
    if (!step || step != mResourceStep.get())
        return QString();
    return KXExchangeWizardSupport::resourceStepSubtitle(*mResourceStep, mFolderType, mBinName);
}

// A missing version or clip counts as unset points and a duration of 0. With a duration of 100 and
// neither point set the result is {0, 99}; with in at 40 and out unset it is {40, 99}.
std::pair<qint32, qint32> KXREDCineXExportWizard::editPoints(const KXVideoVersionRef& version)
{
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    const qint64 duration = clip ? clip->duration().value_or(0) : 0;
    qint64 in = version ? version->inPoint().value_or(-1) : -1;
    qint64 out = version ? version->outPointInclusive().value_or(-1) : -1;
    if (in < 0)
        in = 0;
    // The inclusive last frame is duration - 1. The lower bound keeps a derived out point from
    // falling before the in point: with duration 0 and in at 40, out becomes 40 rather than -1.
    if (out < 0)
        out = qMax<qint64>(duration - 1, in);
    return {qint32(in), qint32(out)};
}

// Without a clip the info stays at its defaults, and the version's caption is left out too. The
// clip's rating becomes the circle value, and the caption goes into the edit notes.
KIDRMDUserInfo KXREDCineXExportWizard::userInfoForVersion(const KXVideoVersionRef& version)
{
    KIDRMDUserInfo info;
    const KXVideoClipRef clip = version ? version->videoClip() : nullptr;
    if (!clip)
        return info;
    info.circle = clip->rating().value_or(0);
    info.notes = kxTextOrEmpty(clip->comment());
    info.scene = kxTextOrEmpty(clip->scene());
    info.take = kxTextOrEmpty(clip->take());
    info.shot = kxTextOrEmpty(clip->shot());
    info.editNotes = kxTextOrEmpty(version->caption());
    return info;
}

// For "A.RMD" the backup is "A.RMD..orig". A hard link shares the file's content, so the backup
// keeps the old text only because updateSidecar() replaces the sidecar as a whole; writing into
// the sidecar in place would change the backup as well.
bool KXREDCineXExportWizard::backUpSidecar(const QString& sidecarPath, QString* error)
{
    const QString backup = sidecarPath + QStringLiteral("..orig");
    const QByteArray from = KPFileNames::encode(sidecarPath);
    const QByteArray to = KPFileNames::encode(backup);
    // A hard link never replaces what is there: an existing backup stays as it is.
    if (::link(from.constData(), to.constData()) == 0 || errno == EEXIST)
        return true;
    // A file system without hard links: a copy, which QFile::copy refuses to put over a file.
    if (QFileInfo::exists(backup) || QFile::copy(sidecarPath, backup))
        return true;
    if (error)
        *error = QStringLiteral("The backup %1 could not be made: %2")
                     .arg(QFileInfo(backup).fileName(), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

// An empty result covers both a finished update and nothing to do: no resource, or no sidecar path
// for the media. Each failure returns before the sidecar is replaced, so the old one stays in
// place.
std::optional<KXREDCineXExportWizard::SidecarFailure> KXREDCineXExportWizard::updateSidecar(const KXVideoVersionRef& version,
                                                                                            const KXVideoResourceRef& resource)
{
    if (!resource)
        return std::nullopt;
    const KXVideoClipRef clip = std::dynamic_pointer_cast<KXVideoClip>(resource->owner());
    // An owner that is not a video clip casts to null; failures are then reported under the media
    // file's name.
    const QString clipName = clip ? clip->name() : resource->fileName();
    const QString mediaPath = resource->absolutePath();
    const QString sidecarPath = KIDR3DImportFileScannerItem::rmdFilePathForClipAtPath(mediaPath);
    if (sidecarPath.isEmpty())
        return std::nullopt;
    // Tested after the sidecar path, so an offline file that has no place for a sidecar is not
    // reported as a failure.
    if (!resource->isOnlineAndNotMissing())
        return SidecarFailure{clipName, QStringLiteral("The media file %1 is offline").arg(mediaPath)};

    // The sidecar beside the clip, else a registered RMD sidecar on the same volume.
    std::optional<QString> readPath;
    const bool sidecarExists = QFileInfo::exists(sidecarPath);
    if (sidecarExists) {
        readPath = sidecarPath;
    } else {
        // The first sidecar whose metadata name matches wins. It serves only as the source to
        // read; the result is still written to sidecarPath. If none matches, readPath stays empty
        // and the exporter is made without a file.
        for (const KXVideoResourceRef& sidecar : KorvaneJobs::sidecarVideoResources(resource)) {
            const KXResourceOwnerRef owner = sidecar ? sidecar->owner() : nullptr;
            const KXMetadataRef metadata = owner ? owner->metadata() : nullptr;
            if (metadata && metadata->name() == KIDR3DMetadataSidecarHeaderInfo::subclassName()) {
                readPath = sidecar->absolutePath();
                break;
            }
        }
    }
    QString error;
    const std::unique_ptr<KXRMDExporter> exporter = KXRMDExporter::exporterWithRMDFileAtPath(readPath, &error);
    if (!exporter)
        return SidecarFailure{clipName, QStringLiteral("%1 could not be read: %2").arg(*readPath, error)};
    const auto [in, out] = editPoints(version);
    exporter->setInPoint(in);
    exporter->setOutPoint(out);
    exporter->setUserInfo(userInfoForVersion(version));
    // The new text first; then the backup of the camera's sidecar; then the sidecar replaced whole.
    const QString text = exporter->xmlString();
    // Only a file already standing at sidecarPath is backed up; a sidecar read from elsewhere is
    // not modified. If the backup fails, the update stops here with the sidecar unchanged.
    if (sidecarExists && !backUpSidecar(sidecarPath, &error))
        return SidecarFailure{clipName, error};
    if (!KXExchangeWizardSupport::writeAtomically(sidecarPath, text, &error))
        return SidecarFailure{clipName, error};
    return std::nullopt;
}

// Returns true only once the script is on disk. The script is built before the path is asked for,
// so an export error or a cancelled dialog leaves the sidecars untouched. If the final write
// fails, the sidecars have already been updated, and finishing again updates them once more.
bool KXREDCineXExportWizard::wizardShouldFinish(KXWizardViewController& wizard)
{
    (void)wizard;
    if (!mResourceStep || !mOptionsStep)
        return false;
    const QVariantMap output = mResourceStep->output();
    const QList<KXVideoVersionRef> versions =
        kxObjectsOfOutput<KXVideoVersion>(output, KXVideoResourceSelectionWizardStep::videoVersionsKey);
    const QList<KXVideoResourceRef> resources =
        kxObjectsOfOutput<KXVideoResource>(output, KXVideoResourceSelectionWizardStep::videoResourcesKey);

    // Failure arrives in two ways, an empty result with the exporter's message or a thrown
    // KPException; both leave script empty and end in the same alert.
    std::optional<QString> script;
    QString reason;
    try {
        KXREDCineXLuaExporter exporter;
        exporter.setManagedObjectContext(selection().mainContext());
        QList<std::shared_ptr<KPManagedObject>> objects;
        for (const KXVideoResourceRef& resource : resources)
            objects.append(resource);
        script = exporter.luaScriptForVideoResourceIDs(KXExchangeWizardSupport::permanentIDs(objects), mMediaBinObjectID,
                                                       mOptionsStep->output());
        reason = exporter.lastErrorMessage();
    } catch (const KPException& exception) {
        reason = exception.reason();
    }
    if (!script) {
        KXExchangeWizardSupport::showCouldNotExport(reason);
        return false;
    }

    const std::optional<QString> path = KXExchangeWizardSupport::askForSavePath(
        QStringLiteral("Save REDCINE-X Lua Script"), QStringLiteral("lua"), QStringLiteral("exportREDCineXPath"), mBinName,
        mPanel ? mPanel->panel() : nullptr);
    if (!path)
        return false;

    // Cleared only after a path was chosen, so a finish that stops earlier keeps the failures of
    // the one before.
    mSidecarFailures.clear();
    for (qsizetype index = 0; index < resources.size(); ++index) {
        // Versions and resources belong together by index. value() gives a null version when that
        // list is shorter, and updateSidecar() then uses the points {0, 0} and default user info.
        // A failure is noted and the loop goes on with the next clip.
        if (const std::optional<SidecarFailure> failure = updateSidecar(versions.value(index), resources[index]))
            mSidecarFailures.append(*failure);
    }

    QString error;
    if (!KXExchangeWizardSupport::writeAtomically(*path, *script, &error)) {
        KXExchangeWizardSupport::showCriticalAlert(QStringLiteral("Could not save Lua file"), error);
        return false;
    }
    // Reached only with the script saved. Sidecar failures are a warning here and do not keep the
    // wizard from finishing.
    if (!mSidecarFailures.isEmpty()) {
        QStringList lines;
        // The two-argument arg() fills both places in one pass, so a clip name that itself
        // contains "%2" is left as it is.
        for (const SidecarFailure& failure : mSidecarFailures)
            lines.append(QStringLiteral("%1: %2").arg(failure.clipName, failure.reason));
        KPAlert alert;
        alert.messageText = QStringLiteral("Some RMD sidecars were not updated");
        alert.informativeText = lines.join(QLatin1Char('\n'));
        alert.buttons = {QStringLiteral("OK")};
        alert.style = KPAlertStyle::Warning;
        KPPresenter::shared().runModalAlert(alert, mPanel ? mPanel->panel() : nullptr);
    }
    return true;
}
