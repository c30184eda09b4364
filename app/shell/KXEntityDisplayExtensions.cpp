/*
 * Computes display values for library entities and moves the interface to a given file, clip or
 * folder. A static initialiser registers the values as keys by class name, and each key's lambda
 * casts the object and calls the matching function here. The functions that depend on the
 * selection take the controller as a parameter, while the lambdas and the overloads for nullable
 * references fetch the application's one. Revealing a clip goes through revealing its bin's
 * folder, which switches tabs and project before it selects.
 */
#include "app/shell/KXEntityDisplayExtensions.h"

#include "app/browser/KXMainActionServices.h"
#include "app/info/KXInformationTabController.h"
#include "app/shell/KXApplicationShell.h"
#include "app/shell/KXMainTabController.h"
#include "app/shell/KXShellImages.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "model/KXArchiveResource.h"
#include "model/KXFileResource.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"
#include "utilities/text/KUStringFileSize.h"

namespace {

// Above this many versions in its project a smart folder shows no count: counting would
// evaluate the whole project.
constexpr qint64 KXSmartFolderCountLimit = 20000;

// Wraps each object as a value, in the list's order, so that a typed list can be answered through
// a key.
template <typename T> QVariant kxObjectsValue(const QList<std::shared_ptr<T>>& objects)
{
    QVariantList values;
    values.reserve(objects.size());
    for (const auto& object : objects)
        values.append(kpObjectValue(object));
    return values;
}

// The variable exists for its initialiser, which registers the keys during static initialisation.
// The static_casts in the lambdas check nothing: they rely on each key being asked of an object of
// the class it is registered under.
[[maybe_unused]] const bool gKXEntityDisplayKeys = [] {
    using KPKeyExtensions::registerKey;
    namespace E = KXEntityDisplayExtensions;
    registerKey(QStringLiteral("KXArchiveResource"), QStringLiteral("fileSizeSummary"),
                [](const KPObject& o) { return QVariant(E::fileSizeSummary(static_cast<const KXArchiveResource&>(o))); },
                {QStringLiteral("fileSize")});
    registerKey(QStringLiteral("KXResourceOwner"), QStringLiteral("playStatusIconName"),
                [](const KPObject& o) { return QVariant(E::playStatusIconName(static_cast<const KXResourceOwner&>(o))); });
    registerKey(QStringLiteral("KXResourceOwner"), QStringLiteral("playStatusIcon"),
                [](const KPObject& o) { return QVariant(E::playStatusIcon(static_cast<const KXResourceOwner&>(o))); });
    registerKey(QStringLiteral("KXVolume"), QStringLiteral("videoResourcesForSelectedFolder"),
                [](const KPObject& o) {
                    return kxObjectsValue(E::videoResourcesForSelectedFolder(static_cast<const KXVolume&>(o),
                                                                             *KXMainActionServices::selectionController()));
                },
                {QStringLiteral("videoResources")});
    // An invalid value stands both for a count not yet taken and for a folder that shows none; a
    // count of 0 is a valid value and stays distinct from them.
    registerKey(QStringLiteral("KXFolder"), QStringLiteral("dynamicNumberOfResourceOwners"),
                [](const KPObject& o) {
                    // Counted once the window has painted (the folder outline then asks again).
                    if (KXApplicationShell::isAwaitingFirstPaint())
                        return QVariant();
                    const std::optional<qint64> count = E::dynamicNumberOfResourceOwners(
                        static_cast<const KXFolder&>(o), *KXMainActionServices::selectionController());
                    return count ? QVariant(*count) : QVariant();
                },
                {QStringLiteral("owners"), QStringLiteral("versions"), QStringLiteral("videoVersions")});
    registerKey(QStringLiteral("KXFolder"), QStringLiteral("volumesForFolderType"),
                [](const KPObject& o) { return kxObjectsValue(E::volumesForFolderType(static_cast<const KXFolder&>(o))); });
    return true;
}();

} // namespace

QString KXEntityDisplayExtensions::fileSizeSummary(const KXArchiveResource& resource)
{
    // A missing size counts as 0, and a negative one is raised to 0 before the cast, since -1 as
    // quint64 would become 18446744073709551615.
    const quint64 bytes = quint64(std::max<qint64>(0, resource.fileSize().value_or(0)));
    return QStringLiteral("%1 (%2 bytes)")
        .arg(KUStringFileSize::humanReadableFileSizeStringFromByteCount(bytes),
             KUStringSequenceCompare::dotSeparatedInteger(qint64(bytes)));
}

QString KXEntityDisplayExtensions::playStatusIconName(const KXResourceOwner& owner)
{
    // The test is on the object's runtime type, so every owner that is not a KXVideoClip, or
    // derived from it, gets the second name.
    return dynamic_cast<const KXVideoClip*>(&owner) ? QStringLiteral("miniplaybadge") : QStringLiteral("quickLook_badge");
}

QPixmap KXEntityDisplayExtensions::playStatusIcon(const KXResourceOwner& owner)
{
    return kxShellImageNamed(playStatusIconName(owner));
}

void KXEntityDisplayExtensions::revealResourceInFinder(const KXVideoResource& resource)
{
    // A sequence has a path per frame, so frame 0 stands for the whole; an empty path ends the
    // call without asking the presenter.
    const QString path = resource.isSequence() ? resource.absoluteFilePathAtIndex(0) : resource.absoluteFilePath();
    if (!path.isEmpty())
        KPPresenter::shared().revealInFileManager({path});
}

void KXEntityDisplayExtensions::revealVideoClipInMainBrowser(const KXFileResource& resource, KXSelectionController& selection)
{
    const KXResourceOwnerRef owner = resource.owner();
    if (!owner)
        return;
    const QList<KXVersionRef> versions = owner->versions();
    // The first version stands for the clip, and both an empty list and a null first entry end the
    // call before anything in the interface changes.
    if (versions.isEmpty() || !versions.first())
        return;
    const KXVersionRef version = versions.first();
    const KXMediaBinInfoRef bin = version->mediaBin();
    // A version without a bin, or whose bin has no folder, is still selected below; the tabs,
    // project and folder then stay as they are.
    if (bin && bin->folder())
        revealFolderInFolderOutline(bin->folder(), selection);
    // Comes after the folder reveal, so that the version is the last selection made.
    selection.setSelectedVersions(QList<KXVersionRef>{version});
}

void KXEntityDisplayExtensions::revealResourceInFinder(const KXVideoResourceRef& resource)
{
    if (resource)
        revealResourceInFinder(*resource);
}

void KXEntityDisplayExtensions::revealVideoClipInMainBrowser(const KXFileResourceRef& resource)
{
    // The local shared_ptr keeps the controller alive for the whole call.
    const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController();
    if (resource && selection)
        revealVideoClipInMainBrowser(*resource, *selection);
}

void KXEntityDisplayExtensions::revealFolderInFolderOutline(const KXFolderRef& folder)
{
    if (const std::shared_ptr<KXSelectionController> selection = KXMainActionServices::selectionController())
        revealFolderInFolderOutline(folder, *selection);
}

QList<KXVideoResourceRef> KXEntityDisplayExtensions::videoResourcesForSelectedFolder(const KXVolume& volume,
                                                                                     const KXSelectionController& selection)
{
    return volume.videoResourcesInFolder(selection.currentFolder());
}

// The cheap refusals come first, so that neither list below is built for a folder that shows no
// count.
std::optional<qint64> KXEntityDisplayExtensions::dynamicNumberOfResourceOwners(const KXFolder& folder,
                                                                               const KXSelectionController& selection)
{
    if (folder.isVolumeFolder())
        return std::nullopt;
    if (folder.isSmartFolder()) {
        const KXFolderRef project = folder.projectFolder();
        // Exactly 20000 versions are still counted, 20001 are not; a smart folder without a
        // project skips the limit and is counted.
        if (project && project->versions().size() > KXSmartFolderCountLimit)
            return std::nullopt;
    }
    if (selection.isHidingResiduals())
        return folder.videoClips().size();
    return folder.owners().size();
}

// Tabs first, then the project, then the folder, so that the folder is selected with its own
// project already current.
void KXEntityDisplayExtensions::revealFolderInFolderOutline(const KXFolderRef& folder, KXSelectionController& selection)
{
    if (!folder)
        return;
    KXMainTabController& tabs = KXMainTabController::sharedController();
    tabs.setMainTabViewIndex(0);
    tabs.selectSideTabWithIdentifier(KXInformationTabController::classIdentifier());
    const KXFolderRef project = folder->projectFolder();
    // Compares the references, not their contents, and leaves the current project alone when it is
    // already the right one. A folder without a project makes the current project null.
    if (project != selection.currentProject())
        selection.setCurrentProject(project);
    selection.selectFolder(folder);
}

// Tries the special folders before the general case. A fetch that answers no value gives an empty
// list, as does a volumes folder whose project or project info is missing, so callers need not
// tell these from a library without volumes.
QList<KXVolumeRef> KXEntityDisplayExtensions::volumesForFolderType(const KXFolder& folder)
{
    // A fetch of every volume: each once already.
    if (folder.isVolumesRootFolder())
        return XMManagedObjectContext::volumeInfos(folder.managedObjectContext()).value_or(QList<KXVolumeRef>());
    if (folder.isVolumeFolder()) {
        const KXFolderRef project = folder.projectFolder();
        const KXProjectInfoRef info = project ? project->projectInfo() : nullptr;
        return info ? info->volumes() : QList<KXVolumeRef>();
    }
    return folder.volumes();
}
