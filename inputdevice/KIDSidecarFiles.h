#pragma once

#include "mediafiles/XBFile.h"
#include "mediafiles/XBSidecarHeaderInfo.h"

#include <QVariantMap>

// The sidecar files of the card layouts. Each keeps the header info its layout read from it (a
// data dictionary of plain values), made when the file is made.
class KIDLayoutSidecarFile : public XBSidecarFile
{
    KP_OBJECT(KIDLayoutSidecarFile)
public:
    std::shared_ptr<XBHeaderInfo> headerInfo() const override { return mHeaderInfo; }
    void setHeaderInfo(const std::shared_ptr<XBSidecarHeaderInfo>& info) { mHeaderInfo = info; }

private:
    std::shared_ptr<XBSidecarHeaderInfo> mHeaderInfo;
};

// The header info of a layout sidecar: its data dictionary, and whether it belongs to one clip
// as part of it (a thumbnail, a proxy, a clip's own metadata) or may name several clips.
class KIDLayoutSidecarHeaderInfo : public XBSidecarHeaderInfo
{
    KP_OBJECT(KIDLayoutSidecarHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    bool canReferenceMultipleClips() const override { return mMultipleClips; }
    bool isClipCompanionSidecar() const override { return mCompanion; }
    void setCanReferenceMultipleClips(bool multiple) { mMultipleClips = multiple; }
    void setClipCompanionSidecar(bool companion) { mCompanion = companion; }

private:
    bool mMultipleClips = false;
    bool mCompanion = false;
};

// A clip's XML metadata of the Canon C300 layout ("<clip>M01.XML" beside its MXF).
class KIDC300XMLSidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDC300XMLSidecarFile)
};

// A clip's XML metadata of the Sony F55 layout ("<clip>M01.XML" in "XDROOT/Clip/").
class KIDF55XMLSidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDF55XMLSidecarFile)
};

// The header info of a RED ".RMD" metadata file.
class KIDR3DMetadataSidecarHeaderInfo : public KIDLayoutSidecarHeaderInfo
{
    KP_OBJECT(KIDR3DMetadataSidecarHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
};

class KIDR3DMetadataSidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDR3DMetadataSidecarFile)
};

// A ".THM" picture of a clip.
class KIDThumbnailSidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDThumbnailSidecarFile)
};

// A low-resolution proxy movie of a clip (GoPro ".LRV").
class KIDProxySidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDProxySidecarFile)
};

// The sound of a CinemaDNG clip (a WAV or AIFF file in its folder).
class KIDDNGSoundSidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDDNGSoundSidecarFile)
};

// The edit list of an ALEXA reel ("<reel>.ale"), naming every clip of the reel.
class KIDAlexaReelListSidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDAlexaReelListSidecarFile)
};

// The XML of a QTake recording beside its movie.
class KIDQTakeSidecarFile : public KIDLayoutSidecarFile
{
    KP_OBJECT(KIDQTakeSidecarFile)
};

namespace KIDSidecars {
// A sidecar of the class at the path with a header info of the info class holding the
// dictionary.
template <typename File, typename Info = KIDLayoutSidecarHeaderInfo>
std::shared_ptr<File> make(const QString& path, const QVariantMap& data, bool companion, bool multipleClips = false)
{
    auto file = XBFile::fileWithPath<File>(path);
    if (!file)
        return nullptr;
    auto info = std::make_shared<Info>();
    info->initWithDictionary({});
    info->setDataDict(data);
    info->setClipCompanionSidecar(companion);
    info->setCanReferenceMultipleClips(multipleClips);
    file->setHeaderInfo(info);
    return file;
}
} // namespace KIDSidecars
