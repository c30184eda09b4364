/*
 * Registers the copy task as a kind of KXActivityTask and decides, from what is stored on the
 * task, whether it can be restarted.
 */
#include "model/KXCopyTask.h"

#include "model/KXDestinationPath.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXInputDeviceCopyOptionsBlob.h"
#include "model/KXVersion.h"
#include "model/KXVideoResource.h"
#include "platform/core/KPClassRegistry.h"

KP_REGISTER_CLASS(KXCopyTask, KXActivityTask);

bool KXCopyTask::isRestartable() const
{
    return sourceResource() && version() && generalCopyOptions() && !objectsForKey(QStringLiteral("resolvedDestinationPaths")).isEmpty();
}
