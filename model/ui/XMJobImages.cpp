/*
 * Each getter asks its model object for an icon name and looks that name up in XMImageFactory; no
 * result is kept here, so a changed state shows at the next call. The caller has to ask again
 * after such a change, and an empty name comes back as a null image.
 */
#include "model/ui/XMJobImages.h"

#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "model/KXChanger.h"
#include "model/KXTape.h"
#include "model/KXTapeSet.h"
#include "model/KXTapeSlot.h"
#include "model/ui/XMImageFactory.h"

namespace XMThumbnail {

QImage activityStatusIcon(const KXActivityTask& task)
{
    return XMImageFactory::imageNamed(task.activityStatusIconName());
}

QImage tinyActivityStatusIcon(const KXActivityTask& task)
{
    return XMImageFactory::imageNamed(task.tinyActivityStatusIconName());
}

QImage activityStatusIcon(const KXActivityJob& job)
{
    return XMImageFactory::imageNamed(job.activityStatusIconName());
}

QImage tinyActivityStatusIcon(const KXActivityJob& job)
{
    return XMImageFactory::imageNamed(job.tinyActivityStatusIconName());
}

QImage bigActivityStatusIcon(const KXActivityJob& job)
{
    return XMImageFactory::imageNamed(job.bigActivityStatusIconName());
}

} // namespace XMThumbnail

namespace XMTapeImages {

// The changer's icon name is static, so the object itself is not read; the parameter only selects
// this overload.
QImage icon(const KXChanger&)
{
    return XMImageFactory::imageNamed(KXChanger::iconName());
}

QImage icon(const KXTapeSlot& slot)
{
    return XMImageFactory::imageNamed(slot.iconName());
}

QImage icon(const KXTape& tape)
{
    return XMImageFactory::imageNamed(tape.iconName());
}

QImage icon(const KXTapeSet& tapeSet)
{
    return XMImageFactory::imageNamed(tapeSet.iconName());
}

} // namespace XMTapeImages
