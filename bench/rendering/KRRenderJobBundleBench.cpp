// Writing and reading 200 one-item render job bundles with a 32³ cube against a baseline in the
// same run that writes and reads the same property list, archive and side file by hand:
// libplist for the property list, write() and fdatasync() for each file, the same staging
// folder, rename and folder syncs.
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPFilter.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimeline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBundleBenchCount = 200;
// Edge length of the cube. 32 × 32 × 32 entries of four floats, 16 bytes each, make 524288 bytes
// or 512 KiB, so one pass over 200 bundles handles 100 MiB of cube data.
constexpr int kBundleBenchCube = 32;

// Builds the one bundle that all writes share: a timeline with a single item, one filter and one
// parameter map for it. It is built outside the timing, so only writing and reading are measured.
std::shared_ptr<KRRenderJobBundle> bundleBenchBundle()
{
    // May stay uninitialized because the loop below fills all 131072 floats, which are exactly the
    // 524288 bytes.
    QByteArray cube(kBundleBenchCube * kBundleBenchCube * kBundleBenchCube * 16, Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(cube.data());
    // The values repeat every 97 floats and stay in the range from 0 to 96/97; for i = 100 the
    // value is 3/97, about 0.031.
    for (int i = 0; i < kBundleBenchCube * kBundleBenchCube * kBundleBenchCube * 4; ++i)
        out[i] = float(i % 97) / 97.0f;
    auto playable = std::make_shared<KRPlayable>();
    playable->name = QStringLiteral("A001C003");
    playable->movieFilePath = QStringLiteral("/card/A001C003.R3D");
    playable->playingCateogory = 1;
    playable->pixelWidth = 4096;
    playable->pixelHeight = 2160;
    playable->frameCount = 240;
    auto exportSettings = std::make_shared<KRQuicktimeExportSettings>();
    exportSettings->setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumCodec::proRes422()));
    exportSettings->setExportFilePath(QStringLiteral("/exports/A001C003.mov"));
    auto item = KRTimelineItem::initWithPlayable(playable);
    item->setImportSettings(std::make_shared<KRR3DImportSettings>());
    item->setExportSettings(exportSettings);
    auto filter = KPFilterRegistry::shared().filterWithName(QStringLiteral("Korvane3DLUT"));
    // The dimension and the data describe the same cube and have to change together. The 2160 in
    // the transform equals the playable's pixelHeight.
    const QVariantMap parameters{
        {QStringLiteral("inputCubeDimension"), kBundleBenchCube},
        {QStringLiteral("inputCubeData"), cube},
        {QStringLiteral("renderFlipTransform"), QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, 2160})}};
    return std::make_shared<KRRenderJobBundle>(KRTimeline::timelineWithTimelineItems({item}),
                                               QList<std::shared_ptr<KPFilter>>{filter}, QList<QVariantMap>{parameters},
                                               exportSettings);
}

// Gives an empty array when the file cannot be opened, the same as for an empty file. The baseline
// notices it later, when parsing yields no property list or the side file has the wrong size.
QByteArray bundleBenchRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates a new file and waits until its data has been flushed. O_EXCL makes an existing file an
// error, and a short write counts as a failure instead of being continued.
bool bundleBenchWriteFile(const std::string& path, const char* data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, data, size) == ssize_t(size) && ::fdatasync(fd) == 0;
    // close() comes first in the condition, so the descriptor is released even when writing or
    // syncing has failed.
    return ::close(fd) == 0 && ok;
}

// Flushes the folder itself, since syncing a file does not ensure that its directory entry has
// reached the disk. Used on the staging folder before the rename and on the parent after it.
bool bundleBenchSyncFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// The files of one bundle, as the baseline writes them.
struct BundleBenchTemplate
{
    // A plain libplist handle without a destructor: main fills it once and has to release it with
    // plist_free.
    plist_t plist = nullptr;
    QByteArray archive;
    QByteArray sideFile;
};

// Writes the three files into a staging folder, syncs it, renames it to its final name and syncs
// the parent. The final name therefore appears only after all contents have been written and
// synced.
bool bundleBenchWriteByHand(const BundleBenchTemplate& files, const std::string& folder, int index)
{
    const std::string final = folder + "/hand-" + std::to_string(index) + ".kvnRenderJob";
    // mkdtemp replaces the six X in place, so the string must be writable and is used afterwards
    // as the real path. Staging lies beside the target because a rename cannot cross file systems.
    std::string staging = folder + "/.hand-" + std::to_string(index) + ".kvnRenderJob.XXXXXX";
    if (!::mkdtemp(staging.data()))
        return false;
    // Copying the tree and turning it into XML happens on every call, so both count in the
    // baseline's time.
    plist_t copy = plist_copy(files.plist);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(copy, &xml, &length);
    // The chain stops at the first failure, which keeps an incomplete folder from being renamed.
    // RENAME_NOREPLACE fails on an existing target, so an index can be used once per folder.
    bool ok = bundleBenchWriteFile(staging + "/RenderJob.plist", xml, length) &&
              bundleBenchWriteFile(staging + "/filter-0.archive", files.archive.constData(), size_t(files.archive.size())) &&
              bundleBenchWriteFile(staging + "/data-0.bin", files.sideFile.constData(), size_t(files.sideFile.size())) &&
              bundleBenchSyncFolder(staging) &&
              ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0 &&
              bundleBenchSyncFolder(folder);
    // Reached after success and failure alike. The XML buffer was allocated by libplist and goes
    // back through its own function.
    plist_to_xml_free(xml);
    plist_free(copy);
    return ok;
}

// Reads the three files of one bundle and parses both property lists. Success means that both
// parsed and that the side file holds 524288 bytes; the values themselves are not compared.
bool bundleBenchReadByHand(const std::string& folder, int index)
{
    const QString path = QString::fromStdString(folder + "/hand-" + std::to_string(index) + ".kvnRenderJob");
    const QByteArray xml = bundleBenchRead(path + QStringLiteral("/RenderJob.plist"));
    const QByteArray archive = bundleBenchRead(path + QStringLiteral("/filter-0.archive"));
    const QByteArray side = bundleBenchRead(path + QStringLiteral("/data-0.bin"));
    // Both start as null, so a failed parse shows up in the check below, and plist_free accepts
    // null.
    plist_t root = nullptr;
    plist_t archived = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    plist_from_bin(archive.constData(), uint32_t(archive.size()), &archived);
    const bool ok = root && archived && side.size() == kBundleBenchCube * kBundleBenchCube * kBundleBenchCube * 16;
    plist_free(root);
    plist_free(archived);
    return ok;
}

// Adds up the allocated space of the folder entry and the files directly inside it, not their
// lengths. st_blocks counts units of 512 bytes whatever the file system's block size is: 1024
// blocks are 512 KiB.
qint64 bundleBenchDiskUse(const QString& folder)
{
    qint64 bytes = 0;
    struct stat info = {};
    if (::stat(QFile::encodeName(folder).constData(), &info) == 0)
        bytes += qint64(info.st_blocks) * 512;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &info) == 0)
            bytes += qint64(info.st_blocks) * 512;
    }
    return bytes;
}

} // namespace

// Writes a sample bundle, loads its files as the baseline's template, then times both sides in
// three runs. Exits with 1 if the setup, a write or read, or one of the two goals fails.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto bundle = bundleBenchBundle();
    // Lies in the working directory, so the disk below it decides the results. A system temporary
    // folder may be held in memory, where the syncs would cost almost nothing.
    QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/korvane-rendering-bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    // The baseline writes exactly the files of a bundle written once.
    const QString sample = scratch.filePath(QStringLiteral("sample.kvnRenderJob"));
    if (KPError error = bundle->writeToBundleAtPath(sample)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.localizedFailureReason()));
        return 1;
    }
    BundleBenchTemplate files;
    const QByteArray xml = bundleBenchRead(sample + QStringLiteral("/RenderJob.plist"));
    // Parsed once before the timing; the baseline copies this tree for each bundle.
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &files.plist);
    files.archive = bundleBenchRead(sample + QStringLiteral("/filter-0.archive"));
    files.sideFile = bundleBenchRead(sample + QStringLiteral("/data-0.bin"));
    const qint64 diskUse = bundleBenchDiskUse(sample);

    // Start values far above any real time, so the first run replaces them through std::min.
    double bundleWrite = 1e9, bundleRead = 1e9, handWrite = 1e9, handRead = 1e9;
    bool ok = true;
    // In turns, so that both sides meet the same load of a shared machine.
    for (int run = 0; run < 3; ++run) {
        // Each run needs an empty folder, because the names repeat and the hand-written side
        // refuses existing targets. The folder and its bundles are removed at the end of the run.
        QTemporaryDir folder(scratch.filePath(QStringLiteral("run-XXXXXX")));
        const std::string base = QFile::encodeName(folder.path()).toStdString();
        bundleWrite = std::min(
            bundleWrite, korvaneBenchFastest(1, [&] {
                // The write is evaluated before ok, so a failure does not shorten the remaining
                // work of the run.
                for (int k = 0; k < kBundleBenchCount; ++k)
                    ok = bundle->writeToBundleAtPath(folder.filePath(QStringLiteral("b-%1.kvnRenderJob").arg(k))).isNull() &&
                         ok;
            }));
        handWrite = std::min(handWrite, korvaneBenchFastest(1, [&] {
                                 for (int k = 0; k < kBundleBenchCount; ++k)
                                     ok = bundleBenchWriteByHand(files, base, k) && ok;
                             }));
        // Reads the bundles written earlier in this same run, so the writes have to come first. A
        // result that converts to false counts as a failed read.
        bundleRead = std::min(bundleRead, korvaneBenchFastest(1, [&] {
                                  for (int k = 0; k < kBundleBenchCount; ++k)
                                      ok = bool(KRRenderJobBundle::initWithBundlePath(
                                               folder.filePath(QStringLiteral("b-%1.kvnRenderJob").arg(k)))) &&
                                           ok;
                              }));
        handRead = std::min(handRead, korvaneBenchFastest(1, [&] {
                                for (int k = 0; k < kBundleBenchCount; ++k)
                                    ok = bundleBenchReadByHand(base, k) && ok;
                            }));
    }
    plist_free(files.plist);
    // One failed write or read in any run ends the bench before times are printed, as they would
    // not stand for complete work.
    if (!ok) {
        std::fprintf(stderr, "a bundle could not be written or read\n");
        return 1;
    }
    std::printf("%d bundles with a %d^3 cube: writing %.1f ms (by hand %.1f ms), reading %.1f ms (by hand %.1f ms); "
                "disk use per bundle %.1f KiB\n",
                kBundleBenchCount, kBundleBenchCube, bundleWrite * 1e3, handWrite * 1e3, bundleRead * 1e3, handRead * 1e3,
                double(diskUse) / 1024.0);
    ok = korvaneBenchGoal("bundle writes / writes by hand", bundleWrite / handWrite, "<=", 2.0, "x");
    // The goal is evaluated before ok, so the read goal is still checked when the write goal was
    // missed.
    ok = korvaneBenchGoal("bundle reads / reads by hand", bundleRead / handRead, "<=", 2.0, "x") && ok;
    return ok ? 0 : 1;
}
