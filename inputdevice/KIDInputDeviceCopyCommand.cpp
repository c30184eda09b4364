#include "inputdevice/KIDInputDeviceCopyCommand.h"

#include "model/KXVideoResource.h"

KIDInputDeviceCopyCommand::KIDInputDeviceCopyCommand() = default;
KIDInputDeviceCopyCommand::~KIDInputDeviceCopyCommand() = default;

QList<KXVideoResourceRef> KIDInputDeviceCopyCommand::sourceResources() const
{
    if (!mClipVideoResource)
        return {};
    return {mClipVideoResource};
}
