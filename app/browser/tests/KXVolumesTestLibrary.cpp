/*
 * Builds small object graphs for tests: volumes, projects, clips and their media files go into one
 * library context, and a selection controller over that same context is pointed at a folder.
 * Volumes come first, because a project takes them when it is inserted; childOfType then finds one
 * of the project's folders, insertClip fills it and select makes it current. The insert helpers
 * make no save call of their own, so select is the step that saves.
 */
#include "app/browser/tests/KXVolumesTestLibrary.h"

#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"
#include "shared/library/KXSelectionController.h"

// Both initialisers read library.context, so library has to stay declared ahead of fixedFolders
// and selection in the struct.
KXVolumesTestLibrary::KXVolumesTestLibrary()
    : fixedFolders(kxInsertFixedFolders(library.context.get())),
      selection(std::make_shared<KXSelectionController>(library.context))
{
    selection->initSingleton();
}

KXVolumesTestLibrary::~KXVolumesTestLibrary() = default;

KXVolumeRef KXVolumesTestLibrary::insertVolume(const QString& label, const QString& mountPath, bool offline)
{
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setLabel(label);
    volume->setMountPath(mountPath);
    // The identifier follows from the label: "A" gives "uuid-A", so two volumes with the same
    // label also share their disk identifier.
    volume->setDiskUuid(QStringLiteral("uuid-") + label);
    volume->setIsOffline(offline);
    return volume;
}

KXFolderRef KXVolumesTestLibrary::insertProject(const QString& name, const QList<KXVolumeRef>& volumes)
{
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(library.context.get(), name);
    for (const KXVolumeRef& volume : volumes)
        project->projectInfo()->addVolumesObject(volume);
    return project;
}

KXFolderRef KXVolumesTestLibrary::childOfType(const KXFolderRef& folder, qint64 type)
{
    // Looks at direct children only and returns the first match in their order, or null when no
    // child has the type.
    for (const KXFolderRef& child : folder->children())
        if (child->isOfType(type))
            return child;
    return nullptr;
}

void KXVolumesTestLibrary::insertClip(const KXFolderRef& bin, const KXVolumeRef& volume)
{
    KDManagedObjectContext* context = library.context.get();
    auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    clip->setName(QStringLiteral("A001C001"));
    XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo());
    // Without a volume the clip keeps its version in the bin but gets no media file.
    if (!volume)
        return;
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    resource->setRelativePath(QStringLiteral("/A001C001.mov"));
    resource->setResourceType(1);
    resource->setOwner(clip);
    resource->setVolume(volume);
}

void KXVolumesTestLibrary::select(const KXFolderRef& folder)
{
    library.context->save();
    selection->setCurrentFolder(folder);
}

QStringList kxArrangedLabels(const KPArrayController& list)
{
    QStringList labels;
    for (const QVariant& value : list.arrangedObjects())
        labels.append(kpObjectFromValue<KXVolume>(value)->label());
    return labels;
}
