// KXVolume(XMExtensions), the folder resources: which of a volume's files a folder's project uses.
#include "model/KXFolder.h"
#include "model/KXSidecar.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"

#include <QSet>

// Looks at the versions of the folder's whole project, not just those in the folder itself. A
// missing folder or project gives an empty list.
QList<KXVideoResourceRef> KXVolume::videoResourcesInFolder(const KXFolderRef& folder) const
{
    if (!folder)
        return {};
    if (folder->isVolumesRootFolder())
        return videoResources();
    QList<KXVideoResourceRef> out;
    // Versions can share an owner, so the same resource may come up repeatedly; object identity
    // keeps it in the list once.
    QSet<const KXVideoResource*> seen;
    auto collect = [&](const KXResourceOwnerRef& owner) {
        if (!owner)
            return;
        for (const KXVideoResourceRef& resource : owner->videoResources())
            if (resource->volume().get() == this && !seen.contains(resource.get())) {
                seen.insert(resource.get());
                out.append(resource);
            }
    };
    const KXFolderRef project = folder->projectFolder();
    if (!project)
        return out;
    for (const KXVersionRef& version : project->versions()) {
        collect(version->owner());
        // Sidecars own resources of their own, which the version's owner does not list, so they
        // are collected through the clip.
        if (const auto videoVersion = std::dynamic_pointer_cast<KXVideoVersion>(version))
            if (const KXVideoClipRef clip = videoVersion->videoClip())
                for (const KXSidecarRef& sidecar : clip->sidecars())
                    collect(sidecar);
    }
    return out;
}

bool KXVolume::hasVideoResoucesInFolder(const KXFolderRef& folder) const
{
    // Builds the complete list just to test it, so callers that need the resources anyway should
    // ask for the list once.
    return !videoResourcesInFolder(folder).isEmpty();
}
