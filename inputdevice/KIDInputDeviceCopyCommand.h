#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <memory>

// A camera-import plug-in's decision which files go along when one clip is copied. It is given
// the clip's file and the sidecar files of the clip that lie on its volume, and answers the
// files to copy. This base copies the clip's file alone; plug-ins add the sidecars they want.
class KIDInputDeviceCopyCommand : public KPObject
{
    KP_OBJECT(KIDInputDeviceCopyCommand)
public:
    KIDInputDeviceCopyCommand();
    ~KIDInputDeviceCopyCommand() override;

    KXVideoResourceRef clipVideoResource() const { return mClipVideoResource; }
    virtual void setClipVideoResource(const KXVideoResourceRef& resource) { mClipVideoResource = resource; }
    QList<KXVideoResourceRef> sidecarVideoResources() const { return mSidecarVideoResources; }
    virtual void setSidecarVideoResources(const QList<KXVideoResourceRef>& resources) { mSidecarVideoResources = resources; }
    // The files to copy, the clip's own first.
    virtual QList<KXVideoResourceRef> sourceResources() const;

private:
    KXVideoResourceRef mClipVideoResource;
    QList<KXVideoResourceRef> mSidecarVideoResources;
};
using KIDInputDeviceCopyCommandRef = std::shared_ptr<KIDInputDeviceCopyCommand>;
