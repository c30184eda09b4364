#include "inputdevice/KIDInputDeviceCopyCommand.h"

#include "model/KXResourceOwner.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"

KIDInputDeviceCopyCommand::KIDInputDeviceCopyCommand() = default;
KIDInputDeviceCopyCommand::~KIDInputDeviceCopyCommand() = default;

QList<KXVideoResourceRef> KIDInputDeviceCopyCommand::sourceResources() const
{
    if (!mClipVideoResource)
        return {};
    // A recording spanned over several files (C300 stream files) is one clip with a file per
    // span: the clip's other files on the same volume go with it (its copies elsewhere do not).
    QList<KXVideoResourceRef> resources{mClipVideoResource};
    const auto clip = std::dynamic_pointer_cast<KXVideoClip>(mClipVideoResource->owner());
    const KXVolumeRef volume = mClipVideoResource->volume();
    if (clip && volume)
        for (const KXVideoResourceRef& resource : clip->videoResources())
            if (resource && resource != mClipVideoResource && resource->volume() == volume && !resources.contains(resource))
                resources.append(resource);
    return resources;
}
