#pragma once

// The camera-import benchmark's card of 10,000 files, shared by the benchmarks that scan it: 200
// clips (100 movies in an A001 roll folder, 50 GoPro movies with a thumbnail and a proxy each,
// 50 DPX runs of 180 frames), 150 DSLR thumbnails without their movies and 600 text files in
// ten folders.
#include <QDir>
#include <QFile>
#include <QString>

inline bool korvaneBenchWriteFile(const QString& path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Writes the card below root; the number of files written.
inline int korvaneBenchCameraCard(const QString& root)
{
    int files = 0;
    QDir().mkpath(root + QStringLiteral("/A001R1AB"));
    for (int i = 1; i <= 100; ++i)
        files += korvaneBenchWriteFile(
            root + QStringLiteral("/A001R1AB/A001C%1_140101_R1AB.mov").arg(i, 3, 10, QLatin1Char('0')), 256);
    QDir().mkpath(root + QStringLiteral("/DCIM/100GOPRO"));
    for (int i = 1; i <= 50; ++i)
        for (const char* ext : {"MP4", "THM", "LRV"})
            files += korvaneBenchWriteFile(
                root + QStringLiteral("/DCIM/100GOPRO/GOPR%1.%2").arg(i, 4, 10, QLatin1Char('0')).arg(QLatin1String(ext)),
                128);
    for (int clip = 0; clip < 50; ++clip) {
        const QString folder = root + QStringLiteral("/DPX/R%1").arg(clip, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int frame = 0; frame < 180; ++frame)
            files += korvaneBenchWriteFile(
                folder + QStringLiteral("/R%1_%2.dpx").arg(clip, 3, 10, QLatin1Char('0')).arg(frame, 7, 10, QLatin1Char('0')),
                64);
    }
    for (int folder = 0; folder < 10; ++folder) {
        const QString path = root + QStringLiteral("/docs/%1").arg(folder);
        QDir().mkpath(path);
        for (int i = 0; i < (folder == 0 ? 150 : 50); ++i)
            files += korvaneBenchWriteFile(path + QStringLiteral("/note%1.txt").arg(i), 16);
    }
    // 150 thumbnails and proxies of the GoPro clips already count; 150 more sidecars: ".THM"
    // pictures of a DSLR card.
    QDir().mkpath(root + QStringLiteral("/DCIM/100CANON"));
    for (int i = 1; i <= 150; ++i)
        files += korvaneBenchWriteFile(root + QStringLiteral("/DCIM/100CANON/MVI_%1.THM").arg(i, 4, 10, QLatin1Char('0')), 32);
    return files;
}
