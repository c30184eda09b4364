#pragma once

#include "decoders/mxf/KvnMXFFile.h"

#include <QList>
#include <atomic>
#include <memory>

// One stream file's reading state: its own read handle, its frames and its last frame's size.
class KvnMXFFileC300StreamInfo
{
public:
    KvnMXFFileC300StreamInfo(std::unique_ptr<KvnFileReader> fileHandle, std::uint32_t lastFrameSize,
                             std::optional<KvnMXFFrameEntries> frames);

    KvnFileReader* fileHandle() const { return mFileHandle.get(); }
    std::uint32_t lastFrameSize() const { return mLastFrameSize; }
    const std::optional<KvnMXFFrameEntries>& frameEntries() const { return mFrames; }
    std::size_t frameCount() const { return mFrames ? mFrames->size() : 0; }

private:
    std::unique_ptr<KvnFileReader> mFileHandle;
    std::uint32_t mLastFrameSize = 0;
    std::optional<KvnMXFFrameEntries> mFrames;
};

// A Canon C300 clip recorded as a run of stream files NAME01.MXF, NAME02.MXF … in one folder,
// read as one clip: frames are numbered over the stream files in order, and the metadata
// dictionary adds the camera's private package of the first frame ("privateMetadataPackage").
class KvnMXFFileC300 : public KvnMXFFile
{
public:
    // The path of any stream file of the clip.
    explicit KvnMXFFileC300(const QString& filename);
    ~KvnMXFFileC300() override;
    QString className() const override { return QStringLiteral("KvnMXFFileC300"); }

    // Full paths of the stream files, from a fresh listing of the folder on every call.
    QStringList streamFilePaths() const override;
    std::uint32_t numberOfStreamFiles() const;
    // One stream info per stream file; a file that fails contributes no frames.
    void prepareFrameOffsets() override;
    std::shared_ptr<KvnMXFFileC300StreamInfo> streamInfoForFileAtPath(const QString& path) const;
    // The frames over all stream files.
    std::int32_t duration() const override;
    // Frame i counted over the stream files; nothing past the last one, without a message.
    std::optional<QByteArray> videoDataForIndex(std::uint32_t index) override;
    // Frame i's place within its own stream file, and which stream file (0-based) holds it.
    std::optional<KvnMXFFrameEntry> frameEntryForIndex(std::uint32_t index) const override;
    std::optional<std::pair<std::size_t, std::uint32_t>> streamFileForIndex(std::uint32_t index) const;
    QVariantMap metadataDictionary() override;
    std::optional<QVariantMap> parseC300PrivateMetadataFromFirstFrame();
    std::optional<QVariantMap> readC300PrivateMetadataFromFileOffset(std::int64_t offset);

    const QList<std::shared_ptr<KvnMXFFileC300StreamInfo>>& streamInfos() const { return mStreamInfos; }
    void setStreamInfos(const QList<std::shared_ptr<KvnMXFFileC300StreamInfo>>& infos) { mStreamInfos = infos; }

private:
    QList<std::shared_ptr<KvnMXFFileC300StreamInfo>> mStreamInfos;
    mutable std::atomic<bool> mShortStemLogged{false};
};
