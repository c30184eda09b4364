#pragma once

#include "decoders/mxf/klv/KvnKLVReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

struct KvnMXFObject;

// One frame of a clip file: where its compressed picture lies (the value of the content
// package's picture element), its place in display order within the file, and whether the
// index marks it as a key frame. Frames are numbered in stored (decode) order.
struct KvnMXFFrameEntry
{
    std::int64_t offset = 0;
    std::uint32_t length = 0;
    std::int64_t displayPosition = 0;
    bool keyFrame = false;
};
using KvnMXFFrameEntries = std::vector<KvnMXFFrameEntry>;

// Reads one MXF clip file: its header metadata as nested string dictionaries, the places of its
// frames from the index table segments, and the bytes of one frame by index. A reader is used
// by one thread at a time; readers share nothing, so several prepare at once.
class KvnMXFFile
{
public:
    // Opens the read handle; a missing file leaves the reader without one (nothing is parsed).
    explicit KvnMXFFile(const QString& filename);
    virtual ~KvnMXFFile();
    KvnMXFFile(const KvnMXFFile&) = delete;
    KvnMXFFile& operator=(const KvnMXFFile&) = delete;

    virtual QString className() const { return QStringLiteral("KvnMXFFile"); }
    QString filename() const { return mFilename; }
    void setFilename(const QString& filename) { mFilename = filename; }

    // Built on first call and kept.
    virtual QVariantMap metadataDictionary();
    // Finds the frames of the file (none when that fails). Called once, before duration and
    // frame reads.
    virtual void prepareFrameOffsets();
    virtual std::int32_t duration() const;
    // The bytes of frame i, or nothing (with a message to the error sink).
    virtual std::optional<QByteArray> videoDataForIndex(std::uint32_t index);
    // Frame i's place, or nothing past the last frame.
    virtual std::optional<KvnMXFFrameEntry> frameEntryForIndex(std::uint32_t index) const;
    // The files of the clip: this file alone.
    virtual QStringList streamFilePaths() const;

    // The file offsets of the frames (none after a failed preparation; empty before one).
    std::optional<std::vector<std::int64_t>> frameOffsets() const;
    const std::optional<KvnMXFFrameEntries>& frameEntries() const { return mFrames; }
    void setFrameEntries(std::optional<KvnMXFFrameEntries> frames) { mFrames = std::move(frames); }
    std::int32_t lastFrameSize() const { return mLastFrameSize; }
    KvnFileReader* fileHandle() const { return mFileHandle.get(); }

    // The bytes of frame i of the given frames through the handle.
    std::optional<QByteArray> videoDataForIndex(std::uint32_t index, KvnFileReader* handle,
                                                const std::optional<KvnMXFFrameEntries>& frames) const;
    // "stream%02d" → the dictionary of each stream file.
    QVariantMap extractMetadata();
    std::optional<QVariantMap> extractMetadataFromMXFFileAtPath(const QString& path) const;
    // The frames of one file, or none; the last frame's size goes to lastFrameSize when given.
    std::optional<KvnMXFFrameEntries> prepareFrameOffsetsForMXFileAtPath(const QString& path,
                                                                         std::uint32_t* lastFrameSize) const;

    // The dump's rules: how a child dictionary goes into its parent, and how an object of the
    // header metadata is written into a dictionary.
    static void addDictionary(const QVariantMap& child, QVariantMap& parent, const QString& name);
    static void dumpObject(const KvnMXFObject& object, const QString& prefix, QVariantMap& parent);

protected:
    void logError(const char* prettyFunction, const QString& message) const;
    std::optional<QVariantMap> mMetadataDictionary;

private:
    QString mFilename;
    std::optional<KvnMXFFrameEntries> mFrames = KvnMXFFrameEntries{};
    std::int32_t mLastFrameSize = 0;
    std::unique_ptr<KvnFileReader> mFileHandle;
};
