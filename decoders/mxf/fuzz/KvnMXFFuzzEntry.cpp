/*
 * Takes both readers through their required order of calls on one file: metadata, frame
 * preparation, then frame reads. kvnMXFFuzzBytes writes its input under one fixed name in a folder
 * kept for the whole process, so an input replaces the one before it.
 */
#include "decoders/mxf/fuzz/KvnMXFFuzzEntry.h"

#include "decoders/mxf/KvnMXFFile.h"
#include "decoders/mxf/KvnMXFFileC300.h"
#include "decoders/mxf/KvnMXFOptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

void kvnMXFFuzzFile(const QString& path)
{
    {
        KvnMXFFile file(path);
        file.metadataDictionary();
        file.prepareFrameOffsets();
        const std::int32_t frames = file.duration();
        file.videoDataForIndex(0);
        if (frames > 0)
            file.videoDataForIndex(std::uint32_t(frames - 1));
        // One past the last frame, to exercise the out-of-range path.
        file.videoDataForIndex(std::uint32_t(frames));
    }
    {
        KvnMXFFileC300 clip(path);
        clip.metadataDictionary();
        clip.prepareFrameOffsets();
        clip.videoDataForIndex(0);
        clip.frameEntryForIndex(0);
    }
}

int kvnMXFFuzzBytes(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static const bool quiet = [] {
        KvnMXF::setErrorSink([](const QString&) {});
        return true;
    }();
    Q_UNUSED(quiet);
    if (!folder.isValid())
        return 0;
    // The name must end in 01.MXF for the C300 reader to find the file as its first stream.
    const QString path = folder.filePath(QStringLiteral("FUZZ01.MXF"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    kvnMXFFuzzFile(path);
    return 0;
}
