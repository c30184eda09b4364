/*
 * Copies what a media file's header reports into a clip and its timecode range, and adds the
 * volumes of a version's video resources to another project. The two header methods only read the
 * header and write through the setters of their own object. The volume transfer stands apart from
 * them: it finds the project of each bin through the folder tree and acts only when the target bin
 * has one that differs from the source's.
 */
#include "model/KXTransfer.h"

#include "mediafiles/XBHeaderInfo.h"
#include "model/KXFolder.h"
#include "model/KXMediaBinInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXResourceOwner.h"
#include "model/KXTimecodeRange.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "utilities/timecode/KUTimecode.h"

// Only the header info's inline getters are called here (virtual calls need none of its
// library's symbols), so the headless model does not link the media-file model.

namespace {
constexpr qint64 kKXProjectFolderType = 20003;

// The project of a bin: the bin's folder, else its nearest ancestor, of the project type.
KXProjectInfoRef kxProjectOfBin(const KXMediaBinInfoRef& bin)
{
    if (!bin)
        return nullptr;
    // The innermost folder of the project type ends the walk, even if its project info is null.
    for (KXFolderRef folder = bin->folder(); folder; folder = folder->parent())
        if (folder->folderType().value_or(0) == kKXProjectFolderType)
            return folder->projectInfo();
    return nullptr;
}

std::optional<qint64> kxHeaderInteger(const QVariant& value)
{
    return kxOptionalInteger(value);
}

std::optional<double> kxHeaderReal(const QVariant& value)
{
    return kxOptionalReal(value);
}
} // namespace

void KXVideoClip::transferInformationFromHeaderInfo(const XBHeaderInfo& info)
{
    setCodec(info.codec().toString());
    setPixelWidth(kxHeaderInteger(info.pixelWidth()));
    setPixelHeight(kxHeaderInteger(info.pixelHeight()));
    setScene(info.scene().toString());
    setTake(info.take().toString());
    setCamera(info.camera().toString());
    setAsa(kxHeaderReal(info.asa()));
    setWhitepointKelvin(kxHeaderReal(info.whitepointKelvin()));
    // Unlike the other values, which are written even when the header yields none, a missing tint
    // leaves the clip's present one in place.
    if (const std::optional<double> tint = kxHeaderReal(info.whitepointCCShift()))
        setWhitepointCCShift(tint);
    setFps(kxHeaderReal(info.clipFps()));
    setRawPixelWidth(kxHeaderInteger(info.rawPixelWidth()));
    setRawPixelHeight(kxHeaderInteger(info.rawPixelHeight()));
    setRawCropOriginX(kxHeaderInteger(info.rawCropOriginX()));
    setRawCropOriginY(kxHeaderInteger(info.rawCropOriginY()));
    setKeyFrameInterval(kxHeaderInteger(info.keyFrameInterval()));
}

void KXTimecodeRange::transferTimecodeFromHeaderInfo(const XBHeaderInfo& info)
{
    const std::shared_ptr<KUTimecode> start = info.startTimecode();
    const std::shared_ptr<KUTimecode> end = info.endTimecodeInclusive();
    // Both timecodes are needed; a header with only one takes the fallback below. The rate and
    // drop flag come from the start timecode alone.
    if (start && end) {
        setStartFrame(start->frame());
        setEndFrameInclusive(end->frame());
        setFps(double(start->fps()));
        setDropFlag(start->drop());
        setReelName(info.reelName().toString());
        return;
    }
    // With both ends at -1, tcDuration() still answers 1, so a duration cannot reveal that the
    // timecode was missing.
    setStartFrame(-1);
    setEndFrameInclusive(-1);
    const QVariant clipFps = info.clipFps();
    // 24 stands in only for an absent rate; a value that is present but cannot be converted gives
    // 0.
    setFps(clipFps.isValid() && !clipFps.isNull() ? clipFps.toDouble() : 24.0);
    setDropFlag(false);
    setReelName(QStringLiteral("No Reel"));
}

void XMTransfer::transferVolumeForVideoVersion(const KXVersionRef& version, const KXMediaBinInfoRef& sourceBin,
                                               const KXMediaBinInfoRef& targetBin)
{
    if (!version)
        return;
    const KXProjectInfoRef source = kxProjectOfBin(sourceBin);
    const KXProjectInfoRef target = kxProjectOfBin(targetBin);
    // Two bins without a project also compare equal and end here. A source without a project does
    // not stop the transfer as long as the target has one.
    if (source == target || !target)
        return;
    const KXResourceOwnerRef owner = version->owner();
    if (!owner)
        return;
    // The target's volumes are read once, before the loop. Resources without a volume, or on one
    // already in that list, are passed over, and the source project keeps its own volumes.
    const QList<KXVolumeRef> present = target->volumes();
    for (const KXVideoResourceRef& resource : owner->videoResources())
        if (KXVolumeRef volume = resource->volume(); volume && !present.contains(volume))
            target->addVolumesObject(volume);
}
