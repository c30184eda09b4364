#pragma once

#include "inputdevice/KIDInputDeviceCopyCommand.h"
#include "model/KXModelForward.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <memory>

class XBClip;
class XBFile;
class XBSidecarFile;

// What an input device does to each new clip version of an import (the import options the
// operator chose for the device). The camera-import layer implements it.
class KIDImportOptionsCommand : public KPObject
{
    KP_OBJECT(KIDImportOptionsCommand)
public:
    KIDImportOptionsCommand();
    ~KIDImportOptionsCommand() override;
    // Accepts the new version and returns.
    virtual void stampVideoVersion(const KXVideoVersionRef& videoVersion) = 0;
    // The sidecar files of the command's item.
    QList<std::shared_ptr<XBSidecarFile>> sidecarFiles() const { return mSidecarFiles; }
    void setSidecarFiles(const QList<std::shared_ptr<XBSidecarFile>>& files) { mSidecarFiles = files; }

private:
    QList<std::shared_ptr<XBSidecarFile>> mSidecarFiles;
};
using KIDImportOptionsCommandRef = std::shared_ptr<KIDImportOptionsCommand>;

// One clip found by an input device: the media-file clip (a movie or an image sequence), the
// sidecar files that belong to it and, optionally, the device's import-options command. The
// camera-import layer makes them; its scanners may subclass.
class KIDClipImportItem : public KPObject
{
    KP_OBJECT(KIDClipImportItem)
public:
    KIDClipImportItem();
    ~KIDClipImportItem() override;

    virtual std::shared_ptr<XBClip> clip() const { return mClip; }
    void setClip(const std::shared_ptr<XBClip>& clip) { mClip = clip; }
    virtual QList<std::shared_ptr<XBSidecarFile>> sidecarFiles() const { return mSidecarFiles; }
    void setSidecarFiles(const QList<std::shared_ptr<XBSidecarFile>>& files) { mSidecarFiles = files; }
    // May be absent.
    virtual KIDImportOptionsCommandRef importOptionsCommand() const { return mImportOptionsCommand; }
    void setImportOptionsCommand(const KIDImportOptionsCommandRef& command) { mImportOptionsCommand = command; }
    // The device's copy command of the clip; may be absent.
    KIDInputDeviceCopyCommandRef theCopyOptionsCommand() const { return mCopyOptionsCommand; }
    void setTheCopyOptionsCommand(const KIDInputDeviceCopyCommandRef& command) { mCopyOptionsCommand = command; }
    // The general copy options command of the job engine, which knows its class.
    KPObjectRef generalCopyOptionsCommand() const { return mGeneralCopyOptionsCommand; }
    void setGeneralCopyOptionsCommand(const KPObjectRef& command) { mGeneralCopyOptionsCommand = command; }

private:
    std::shared_ptr<XBClip> mClip;
    QList<std::shared_ptr<XBSidecarFile>> mSidecarFiles;
    KIDImportOptionsCommandRef mImportOptionsCommand;
    KIDInputDeviceCopyCommandRef mCopyOptionsCommand;
    KPObjectRef mGeneralCopyOptionsCommand;
};
using KIDClipImportItemRef = std::shared_ptr<KIDClipImportItem>;

// One file of a scan that belongs to no clip (a single file or a numbered run of files).
class KIDFileImportItem : public KPObject
{
    KP_OBJECT(KIDFileImportItem)
public:
    KIDFileImportItem();
    ~KIDFileImportItem() override;

    virtual std::shared_ptr<XBFile> file() const { return mFile; }
    void setFile(const std::shared_ptr<XBFile>& file) { mFile = file; }
    KPObjectRef generalCopyOptionsCommand() const { return mGeneralCopyOptionsCommand; }
    void setGeneralCopyOptionsCommand(const KPObjectRef& command) { mGeneralCopyOptionsCommand = command; }

private:
    std::shared_ptr<XBFile> mFile;
    KPObjectRef mGeneralCopyOptionsCommand;
};
using KIDFileImportItemRef = std::shared_ptr<KIDFileImportItem>;
