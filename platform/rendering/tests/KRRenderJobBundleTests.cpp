/*
 * Builds one sample render job, with a two-item timeline, a filter chain, its parameters and
 * export settings, writes it as a bundle folder and checks what comes back. The parameters and the
 * chain are rebuilt from the same helpers on both sides of a comparison, so expected pixels never
 * come from the bundle under test. Two checks need a second process: one reads the bundle and
 * renders from it, the other is killed in the middle of a write. The remaining tests damage good
 * bundles, refuse writes or compare fields after reading, and work in temporary folders that go
 * away with the test.
 */
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"
#include "platform/image/KPImageContext.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KRFrameRate.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "platform/rendering/KRRenderJobBundle.h"
#include "platform/rendering/KRTimeline.h"
#include "utilities/colour/KUFilterChainWrapper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Edge of the cube. With four floats per entry its data takes 32 × 32 × 32 × 16 = 524288 bytes, a
// number that the Python test spells out, so a change here must be made there too.
constexpr int kBundleTestCube = 32;
// Edge of the rendered picture, used for the crop rectangle, the flip offset and the pixel
// buffers. The Python test and the last test write it as a literal 8.
constexpr int kBundleTestSide = 8;

// A 32³ cube that squares each channel (blue varying fastest).
QByteArray bundleTestCube()
{
    // The bytes may start uninitialized because the loops below write four floats, 16 bytes, for
    // each of the 32³ entries.
    QByteArray data(kBundleTestCube * kBundleTestCube * kBundleTestCube * 16, Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < kBundleTestCube; ++r)
        for (int g = 0; g < kBundleTestCube; ++g)
            for (int b = 0; b < kBundleTestCube; ++b) {
                // Dividing by 31 rather than 32 makes the last index reach exactly 1. Index 15
                // gives (15 / 31)² ≈ 0.234, index 31 gives 1.
                const float n = float(kBundleTestCube - 1);
                *out++ = (r / n) * (r / n);
                *out++ = (g / n) * (g / n);
                *out++ = (b / n) * (b / n);
                *out++ = 1.0f;
            }
    return data;
}

// Red rises with x, green with y, and blue is a diagonal ramp that wraps at 1, shifted by the
// phase. With side 8 and phase 0, the pixel at x 3, y 5 is 0.375, 0.625, 0.8, 1. The differing
// axes let a flip or a swapped channel show up in a comparison.
std::shared_ptr<KPImage> bundleTestGradient(int side, float phase)
{
    std::vector<float> pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels.insert(pixels.end(), {float(x) / side, float(y) / side, std::fmod(phase + 0.1f * (x + y), 1.0f), 1.0f});
    // The vector counts floats, hence the factor 4 to get bytes. QByteArray copies them from the
    // pointer, so the vector may end with this function.
    return KPImage::imageWithBitmap(QByteArray(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size() * 4)),
                                    side, side, side * 16, KPPixelFormat::RGBAf);
}

QByteArray bundleTestPixels(const KPImage& image, int side)
{
    // Starting from zeros gives bytes that the render might not touch a fixed value, which matters
    // because the results are compared byte for byte, even between processes.
    QByteArray pixels(side * side * 16, '\0');
    KPImageContext(1).render(image, {0, 0, double(side), double(side)}, pixels.data(), side * 16, KPPixelFormat::RGBAf);
    return pixels;
}

// The chain the filter factory builds for a render item: the colour filters concatenated, then
// the render flip and the crop.
std::shared_ptr<KPFilter> bundleTestChain()
{
    auto& registry = KPFilterRegistry::shared();
    auto cdl = registry.filterWithName(QStringLiteral("KorvaneCDL"));
    auto lut = registry.filterWithName(QStringLiteral("Korvane3DLUT"));
    auto flip = registry.filterWithName(QStringLiteral("CIAffineTransform"));
    auto crop = registry.filterWithName(QStringLiteral("CICrop"));
    auto chain = std::make_shared<KUFilterChainWrapper>();
    chain->concatenateFiltersFromArray({cdl, lut});
    // Concatenation covers only the two colour filters, so the flip and the crop are wired on by
    // hand, output to input.
    chain->connectObject(lut, kKUFilterOutputKey_outputImage, flip, kKUFilterInputKey_inputImage);
    // Exports the flip's transform under a name of its own. This name and the crop's below must
    // match the keys in bundleTestParameters, or bundleTestRender would not find them among the
    // chain's inputs and would leave them unset.
    chain->exportKey(QStringLiteral("inputTransform"), flip, QStringLiteral("renderFlipTransform"));
    chain->connectObject(flip, kKUFilterOutputKey_outputImage, crop, kKUFilterInputKey_inputImage);
    chain->exportKey(QStringLiteral("inputRectangle"), crop, QStringLiteral("inputCropSizeRectangle"));
    // The chain's own image input leads to the first filter and its output comes from the last.
    // bundleTestRender relies on both when it sets the input image and asks for the output image.
    chain->exportInputImageKeyForFilter(cdl);
    chain->exportOutputImageKeyForFilter(crop);
    return chain;
}

QVariantMap bundleTestParameters()
{
    // The values cover the kinds a bundle has to carry: numbers, large and small byte arrays, a
    // transform, a vector, an image and a string. The flip negates y and adds 8, so y 3 goes to 5
    // and the picture stays inside the 0 to 8 crop.
    return {{QStringLiteral("inputSlopeR"), 1.25},
            {QStringLiteral("inputOffsetG"), 0.05},
            {QStringLiteral("inputPowerB"), 0.8},
            {QStringLiteral("inputSaturation"), 0.9},
            {QStringLiteral("inputCubeDimension"), kBundleTestCube},
            {QStringLiteral("inputCubeData"), bundleTestCube()},
            {QStringLiteral("renderFlipTransform"),
             QVariant::fromValue(KPAffineTransform{1, 0, 0, -1, 0, double(kBundleTestSide)})},
            {QStringLiteral("inputCropSizeRectangle"), QVariant::fromValue(KPVector(0, 0, kBundleTestSide, kBundleTestSide))},
            {QStringLiteral("grainImage"), QVariant::fromValue(KPObjectRef(bundleTestGradient(16, 0.3f)))},
            {QStringLiteral("lookName"), QStringLiteral("Day Ext")},
            {QStringLiteral("note"), QByteArray("small data")}};
}

// Item 0 is a numbered file sequence with a crop and a trimmed range, item 1 a movie with most
// fields left unset, so both filled and absent values pass through the bundle. A test can hand in
// its own parameters to provoke a failure or a slow write.
std::shared_ptr<KRRenderJobBundle> bundleTestBundle(const QVariantMap& parameters = bundleTestParameters())
{
    auto raw = std::make_shared<KRPlayable>();
    raw->name = QStringLiteral("A001C003");
    raw->URIIdentifier = QUrl(QStringLiteral("x-korvane-library://V/p12"));
    raw->rawPixelWidth = 4096;
    raw->rawPixelHeight = 2160;
    // The crop is centred: 4096 − 2 × 16 = 4064 and 2160 − 2 × 8 = 2144, the pixel size set below.
    raw->rawCropOriginX = 16;
    raw->rawCropOriginY = 8;
    raw->pixelWidth = 4064;
    raw->pixelHeight = 2144;
    raw->frameCount = 100;
    // Both ends count, so the item plays 59 − 10 + 1 = 50 of its 100 frames.
    raw->inPoint = 10;
    raw->outPointInclusive = 59;
    raw->info.reelName = QStringLiteral("A001");
    raw->info.rating = 4;
    raw->fps = 23.976;
    raw->playingCateogory = 0;
    raw->prefix = QStringLiteral("/card/A001C003/A001C003.");
    raw->numberOfDigits = 7;
    // The range is inclusive as well: 86400 to 86499 is 100 files, in step with frameCount.
    raw->startFrame = 86400;
    raw->endFrameInclusive = 86499;
    raw->postfix = QStringLiteral(".ari");
    // The rating stays unset here on purpose of the last test, which expects it to come back as no
    // value rather than as 0. No in or out point is set either, so its 50 frames count in full.
    auto movie = std::make_shared<KRPlayable>();
    movie->name = QStringLiteral("B002C001");
    movie->playingCateogory = 1;
    movie->movieFilePath = QStringLiteral("/card/B002C001.R3D");
    movie->pixelWidth = 4096;
    movie->pixelHeight = 2160;
    movie->frameCount = 50;

    // One settings object serves both items and the bundle itself.
    auto exportSettings = std::make_shared<KRQuicktimeExportSettings>();
    exportSettings->setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumCodec::proRes4444()));
    exportSettings->setExportFilePath(QStringLiteral("/exports/A001C003.mov"));
    exportSettings->setFrameRate({23.976, false});
    exportSettings->setOutputMode(1);
    auto arri = std::make_shared<KRArriRawImportSettings>();
    arri->setVideoDecodeMode(2);
    auto r3d = std::make_shared<KRR3DImportSettings>();
    r3d->setVideoDecodeMode(KRR3DImportSettings::kDecodeModeQuarterGood);

    auto first = KRTimelineItem::initWithPlayable(raw);
    first->setImportSettings(arri);
    first->setExportSettings(exportSettings);
    auto second = KRTimelineItem::initWithPlayable(movie);
    second->setImportSettings(r3d);
    second->setExportSettings(exportSettings);
    auto timeline = KRTimeline::timelineWithTimelineItems({first, second});
    timeline->setPlayMode(1);
    // Both items are selected, which the frame totals checked by the first test depend on.
    timeline->setSelectedItemsIndexes({0, 1});
    return std::make_shared<KRRenderJobBundle>(timeline, QList<std::shared_ptr<KPFilter>>{bundleTestChain()},
                                               QList<QVariantMap>{parameters}, exportSettings);
}

// The chain's pixels on the test gradient with the parameters set on it.
QByteArray bundleTestRender(const std::shared_ptr<KPFilter>& filter, const QVariantMap& parameters)
{
    const QStringList keys = filter->inputKeys();
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        // Parameters that the filter does not list as inputs are passed over, since the map may
        // hold values meant for something other than this chain.
        if (keys.contains(it.key()))
            filter->setValueForKey(it.value(), it.key());
    }
    // The gradient goes in last, after the parameters. The values stay set on the filter after the
    // call.
    filter->setValueForKey(QVariant::fromValue(KPObjectRef(bundleTestGradient(kBundleTestSide, 0.0f))),
                           kKUFilterInputKey_inputImage);
    const auto output = filter->outputImage();
    // A chain without output gives an empty array, which the size check in the first test tells
    // apart from a real render of 8 × 8 × 16 = 1024 bytes.
    return output ? bundleTestPixels(*output, kBundleTestSide) : QByteArray();
}

QString bundleTestPath(const QString& folder)
{
    // Only makes up a name; nothing is created. The fresh UUID lets one folder take many bundles
    // without a clash.
    return folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".kvnRenderJob");
}

QStringList bundleTestEntries(const QString& folder)
{
    // Hidden entries must be listed, because the writer's staging folder starts with a dot and the
    // tests look for it, or for its absence. Sorting by name allows comparison with a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Opens a bundle without having made any filter first, as the render tool does, and prints
// what it read; writes the chain's pixels and the image parameter's pixels to the output file.
KORVANE_TEST_CHILD(renderBundleReader)
{
    KPError error;
    const auto bundle = KRRenderJobBundle::initWithBundlePath(arguments.value(0), &error);
    if (!bundle) {
        // The exit codes tell the failures apart: 2 when the bundle does not open, 3 when the
        // image parameter or the output file is not usable.
        std::printf("ERROR: %s\n", qPrintable(error.localizedFailureReason()));
        return 2;
    }
    const auto timeline = bundle->timeline();
    const auto items = timeline->items();
    QStringList classes;
    for (const auto& item : items)
        classes.append(item->importSettings()->className());
    // The parent test looks for this line word for word, so the format and the expected text must
    // change together. A crop origin lost on the way prints as -1.
    std::printf("items %d selection %d frames %u first %u last %u mode %lld import %s export %s crop %lld,%lld\n",
                int(items.size()), int(timeline->selectedItemsIndexes().size()), timeline->numberOfFramesInSelection(),
                timeline->frameIndexOfFirstFrameInSelection(), timeline->frameIndexOfLastFrameInSelection(),
                timeline->playMode(), qPrintable(classes.join(u',')), qPrintable(bundle->exportSettings()->exportFilePath()),
                qlonglong(items[0]->playable()->rawCropOriginX.value_or(-1)),
                qlonglong(items[0]->playable()->rawCropOriginY.value_or(-1)));
    const QVariantMap parameters = bundle->filterParametersWithIndex(0);
    const auto grain = kpObjectFromValue<KPImage>(parameters.value(QStringLiteral("grainImage")));
    QFile out(arguments.value(1));
    if (!grain || !out.open(QIODevice::WriteOnly))
        return 3;
    // The parent splits the file by size: first the chain's 1024 bytes, then the image's 16 × 16 ×
    // 16 = 4096.
    out.write(bundleTestRender(bundle->filterWithIndex(0), parameters));
    out.write(bundleTestPixels(*grain, 16));
    return 0;
}

TEST(KRRenderJobBundle, readsBackInAnotherProcessAndRendersTheSamePixels)
{
    QTemporaryDir folder;
    const QString path = bundleTestPath(folder.path());
    ASSERT_TRUE(bundleTestBundle()->writeToBundleAtPath(path).isNull());
    // The bundle must be the sole entry, hidden ones included, so a staging folder left behind
    // after a successful write fails here.
    EXPECT_EQ(bundleTestEntries(folder.path()), QStringList{QFileInfo(path).fileName()});
    // The cube (512 KiB) and the image go to side files; the small data stays inline.
    EXPECT_EQ(bundleTestEntries(path), (QStringList{QStringLiteral("RenderJob.plist"), QStringLiteral("data-0.bin"),
                                                    QStringLiteral("data-1.bin"), QStringLiteral("filter-0.archive")}));
    // The sizes show which value went where: 16 × 16 pixels of 16 bytes is the image, the next
    // file is the cube. This agrees with the key order of the map, where "grainImage" sorts before
    // "inputCubeData".
    EXPECT_EQ(QFileInfo(path + QStringLiteral("/data-0.bin")).size(), 16 * 16 * 16);
    EXPECT_EQ(QFileInfo(path + QStringLiteral("/data-1.bin")).size(), 32 * 32 * 32 * 16);

    const QString output = folder.filePath(QStringLiteral("pixels"));
    const KorvaneChildResult result = korvaneRunTestChild("renderBundleReader", {path, output});
    // The last frame expected below is 149 because item 1 starts after the full 100 frames of item
    // 0, not after its 50 trimmed ones: 100 + 50 − 1.
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    // Item 0 plays 10 to 59 (50 frames), item 1 its 50 frames from absolute 100.
    EXPECT_TRUE(result.output.contains("items 2 selection 2 frames 100 first 10 last 149 mode 1 "
                                       "import KRArriRawImportSettings,KRR3DImportSettings "
                                       "export /exports/A001C003.mov crop 16,8"))
        << result.output.constData();

    QFile pixels(output);
    ASSERT_TRUE(pixels.open(QIODevice::ReadOnly));
    const QByteArray childPixels = pixels.readAll();
    const QByteArray expected = bundleTestRender(bundleTestChain(), bundleTestParameters());
    ASSERT_EQ(expected.size(), kBundleTestSide * kBundleTestSide * 16);
    // Guards the comparison that follows: if the chain passed the gradient through unchanged,
    // equal pixels would prove nothing about the parameters.
    EXPECT_NE(expected, bundleTestPixels(*bundleTestGradient(kBundleTestSide, 0.0f), kBundleTestSide))
        << "the chain must change the picture";
    EXPECT_EQ(childPixels.left(expected.size()), expected);
    EXPECT_EQ(childPixels.mid(expected.size()), bundleTestPixels(*bundleTestGradient(16, 0.3f), 16));
}

TEST(KRRenderJobBundle, propertyListIsReadableByPythonPlistlib)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir folder;
    const QString path = bundleTestPath(folder.path());
    ASSERT_TRUE(bundleTestBundle()->writeToBundleAtPath(path).isNull());
    QProcess process;
    // Reads the list with a parser independent of this program. Fixing the format to XML makes a
    // binary property list fail, and the printed fields sample the tagged forms of a transform, a
    // vector, side file data and an image.
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import plistlib, sys\n"
                                          "d = plistlib.load(open(sys.argv[1], 'rb'), fmt=plistlib.FMT_XML)\n"
                                          "p = d['filterParameters'][0]\n"
                                          "print(d['version'], len(d['items']), d['items'][0]['importSettingsClassName'],"
                                          " p['renderFlipTransform']['KRValueType'], p['inputCropSizeRectangle']['values'],"
                                          " p['inputCubeData']['length'], p['grainImage']['width'], p['note'],"
                                          " d['exportSettings']['KRExportSettingsClassName'])"),
                           path + QStringLiteral("/RenderJob.plist")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    EXPECT_EQ(process.readAllStandardOutput().trimmed(),
              "1 2 KRArriRawImportSettings transform [0.0, 0.0, 8.0, 8.0] 524288 16 b'small data' "
              "KRQuicktimeExportSettings");
}

// An object that archives itself under a class name that nothing registers.
class BundleTestUnregistered : public KPObject, public KPCoding
{
public:
    QStringList archiveClassNames() const override { return {QStringLiteral("KRNoSuchFilter")}; }
    void encodeWithCoder(KPKeyedArchiver& coder) const override { coder.encodeInt64(1, QStringLiteral("x")); }
    // Reports success so that the refusal under test comes from the class name and not from this
    // method.
    bool initWithCoder(const KPKeyedUnarchiver&) override { return true; }
};

// Decodes the list, lets the callback edit it and writes it back as XML. It returns void because
// the ASSERT macros need that; a failed one leaves only this function, and the caller carries on.
void bundleTestRewritePlist(const QString& path, const std::function<void(QVariantMap&)>& change)
{
    QFile file(path + QStringLiteral("/RenderJob.plist"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QVariantMap root = kpPropertyListFromData(file.readAll()).toMap();
    // A QFile that is already open refuses a second open, so it is closed before being opened for
    // writing.
    file.close();
    change(root);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kpPropertyListData(root, KPPropertyListFormat::XML));
}

// Sets one field of a tagged parameter value of the first filter.
void bundleTestRewriteParameter(const QString& path, const char* key, const char* field, const QVariant& value)
{
    bundleTestRewritePlist(path, [&](QVariantMap& root) {
        // The containers come out of their QVariants as copies, so the edit has to be put back
        // level by level: the tagged value, the filter's map, the list, then the root.
        QVariantList parameters = root.value("filterParameters").toList();
        QVariantMap first = parameters[0].toMap();
        QVariantMap tagged = first.value(key).toMap();
        tagged.insert(field, value);
        first.insert(key, tagged);
        parameters[0] = first;
        root.insert("filterParameters", parameters);
    });
}

TEST(KRRenderJobBundle, damagedBundlesGiveANamedErrorAndNoBundle)
{
    // Each row names a kind of damage, the error code it must give and the step that does it to a
    // freshly written bundle. The size rows claim far more than is there: 1 << 40 bytes for a cube
    // of 524288, and a width of 1 << 31, one more than a signed 32-bit integer holds. The
    // truncated side file keeps 1000 of its 4096 bytes.
    const struct
    {
        const char* name;
        qint64 code;
        std::function<void(const QString&)> damage;
    } rows[] = {
        {"missing folder", KRRenderingErrorFileSystem, [](const QString& p) { QDir(p).removeRecursively(); }},
        {"a file, not a folder", KRRenderingErrorFileSystem,
         [](const QString& p) {
             QDir(p).removeRecursively();
             QFile file(p);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         }},
        {"missing plist", KRRenderingErrorDamagedBundle,
         [](const QString& p) { QFile::remove(p + QStringLiteral("/RenderJob.plist")); }},
        {"plist of garbage", KRRenderingErrorDamagedBundle,
         [](const QString& p) {
             QFile file(p + QStringLiteral("/RenderJob.plist"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // The XML stops inside the dictionary, after a key without a value.
             file.write("<?xml version=\"1.0\"?><plist><dict><key>version</key>");
         }},
        {"wrong version", KRRenderingErrorUnknownVersion,
         [](const QString& p) { bundleTestRewritePlist(p, [](QVariantMap& root) { root.insert("version", 2); }); }},
        {"truncated side file", KRRenderingErrorSideFile,
         [](const QString& p) { ASSERT_EQ(::truncate(QFile::encodeName(p + "/data-0.bin").constData(), 1000), 0); }},
        {"missing side file", KRRenderingErrorSideFile,
         [](const QString& p) { QFile::remove(p + QStringLiteral("/data-1.bin")); }},
        {"side file claimed huge", KRRenderingErrorSideFile,
         [](const QString& p) { bundleTestRewriteParameter(p, "inputCubeData", "length", qint64(1) << 40); }},
        {"image of an absurd size", KRRenderingErrorDamagedBundle,
         [](const QString& p) { bundleTestRewriteParameter(p, "grainImage", "width", qint64(1) << 31); }},
        {"unknown filter class", KRRenderingErrorUnknownClass,
         [](const QString& p) {
             QFile file(p + QStringLiteral("/filter-0.archive"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // This archive is well formed, and only the class name in it is unknown, unlike the
             // next row, whose bytes do not make an archive. Both are expected to give the same
             // code.
             file.write(KPKeyedArchiver::archivedDataWithRootObject(
                 QVariant::fromValue(KPObjectRef(std::make_shared<BundleTestUnregistered>()))));
         }},
        {"filter archive of garbage", KRRenderingErrorUnknownClass,
         [](const QString& p) {
             QFile file(p + QStringLiteral("/filter-0.archive"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("bplist00garbage");
         }},
        {"unknown import settings class", KRRenderingErrorUnknownClass,
         [](const QString& p) {
             bundleTestRewritePlist(p, [](QVariantMap& root) {
                 QVariantList items = root.value("items").toList();
                 QVariantMap item = items[1].toMap();
                 // Names a class that exists in the program but is not an import settings class,
                 // so a reader that merely looked the name up would not pass this row.
                 item.insert("importSettingsClassName", "KRTimeline");
                 items[1] = item;
                 root.insert("items", items);
             });
         }},
        {"unreadable folder", KRRenderingErrorDamagedBundle,
         [](const QString& p) { ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0), 0); }},
    };
    // Deletes itself and its contents at the end. Each row therefore finishes by restoring mode
    // 0755, without which the unreadable bundle could not be emptied; the checks after the damage
    // are EXPECTs, so a failing one does not skip that step.
    QTemporaryDir folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string(row.name) == "unreadable folder" && ::geteuid() == 0) {
            std::printf("[ SKIPPED  ] the unreadable folder row: permissions do not bind root\n");
            continue;
        }
        const QString path = bundleTestPath(folder.path());
        ASSERT_TRUE(bundleTestBundle()->writeToBundleAtPath(path).isNull());
        // The bundle must open before it is damaged, otherwise the failure below could have
        // another cause.
        ASSERT_TRUE(KRRenderJobBundle::initWithBundlePath(path));
        row.damage(path);
        KPError error;
        EXPECT_FALSE(KRRenderJobBundle::initWithBundlePath(path, &error));
        EXPECT_EQ(error.domain(), KVErrorDomainKorvaneRendering);
        EXPECT_EQ(error.code(), row.code) << error.localizedFailureReason().toStdString();
        EXPECT_FALSE(error.localizedFailureReason().isEmpty());
        ::chmod(QFile::encodeName(path).constData(), 0755);
    }
}

TEST(KRRenderJobBundle, aValueOfAnotherTypeFailsTheWriteNamingItsKey)
{
    QTemporaryDir folder;
    QVariantMap parameters = bundleTestParameters();
    // A date is not among the value types a bundle can store, so the write has to fail.
    parameters.insert(QStringLiteral("inputWhen"), QDateTime::currentDateTimeUtc());
    const QString path = bundleTestPath(folder.path());
    const KPError error = bundleTestBundle(parameters)->writeToBundleAtPath(path);
    EXPECT_EQ(error.code(), KRRenderingErrorUnsupportedValue);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("\"inputWhen\"")));
    // The failed write must leave neither a bundle nor a hidden staging folder.
    EXPECT_TRUE(bundleTestEntries(folder.path()).isEmpty());
}

TEST(KRRenderJobBundle, refusedWritesLeaveNothing)
{
    QTemporaryDir folder;
    const auto bundle = bundleTestBundle();

    const QString overFile = bundleTestPath(folder.path());
    {
        // The inner scope closes the file, which flushes "keep" to disk before the bundle tries to
        // write over it.
        QFile file(overFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QString overFolder = bundleTestPath(folder.path());
    ASSERT_TRUE(QDir().mkdir(overFolder));
    // An existing target is refused whether it is a file or a folder, even an empty folder.
    for (const QString& path : {overFile, overFolder}) {
        const KPError error = bundle->writeToBundleAtPath(path);
        EXPECT_EQ(error.code(), KRRenderingErrorFileSystem) << path.toStdString();
    }
    QFile kept(overFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    EXPECT_TRUE(bundleTestEntries(overFolder).isEmpty());
    // The two entries are the file and the folder made above; a staging leftover would be a third.
    EXPECT_EQ(bundleTestEntries(folder.path()).size(), 2);

    // Into a folder nobody may write: a read-only folder where permissions bind, else a
    // read-only file system.
    QString readOnly = folder.filePath(QStringLiteral("readonly"));
    ASSERT_TRUE(QDir().mkdir(readOnly));
    ::chmod(QFile::encodeName(readOnly).constData(), 0555);
    // Permission bits do not stop root, but /proc does not let even root create a folder there.
    if (::geteuid() == 0)
        readOnly = QStringLiteral("/proc/self");
    const KPError error = bundle->writeToBundleAtPath(bundleTestPath(readOnly));
    EXPECT_EQ(error.code(), KRRenderingErrorFileSystem);
    // Spelled out again because readOnly may by now point to /proc/self.
    EXPECT_TRUE(bundleTestEntries(folder.filePath(QStringLiteral("readonly"))).isEmpty());
    ::chmod(QFile::encodeName(folder.filePath(QStringLiteral("readonly"))).constData(), 0755);
}

// Writes one bundle with large side files to the path given.
KORVANE_TEST_CHILD(renderBundleSlowWriter)
{
    QVariantMap parameters = bundleTestParameters();
    // Eight images of 1024 × 1024 pixels lengthen the write, giving the parent time to catch it
    // halfway.
    for (int i = 0; i < 8; ++i)
        parameters.insert(QStringLiteral("plate%1").arg(i),
                          QVariant::fromValue(KPObjectRef(
                              KPImage::imageWithColor(0.1f * i, 0.2f, 0.3f, 1.0f)->imageByCroppingToRect({0, 0, 1024, 1024}))));
    return bundleTestBundle(parameters)->writeToBundleAtPath(arguments.value(0)).isNull() ? 0 : 1;
}

TEST(KRRenderJobBundle, aWriterKilledWhileWritingLeavesNoBundleUnderTheFinalName)
{
    QTemporaryDir folder;
    const QString path = bundleTestPath(folder.path());
    QProcess* child = korvaneStartTestChild("renderBundleSlowWriter", {path});
    ASSERT_TRUE(child);
    // Kill it as soon as it has begun to write (its hidden staging folder appears).
    bool staging = false;
    // Polls at least 500 µs apart, up to 20000 times, so it sleeps for about 10 seconds at the
    // least before giving up. It also stops once the child is known to have ended.
    for (int i = 0; i < 20000 && !staging && child->state() != QProcess::NotRunning; ++i) {
        for (const QString& entry : bundleTestEntries(folder.path()))
            staging = staging || entry.startsWith(QLatin1Char('.'));
        if (!staging)
            QThread::usleep(500);
    }
    child->kill();
    // The child must be gone before the folder is examined, or it could still change what is
    // there.
    korvaneWaitForTestChild(child);
    if (!staging)
        std::printf("the writer finished before it could be killed; only the final bundle is checked\n");
    // Either outcome is valid, depending on when the kill landed. If the final name exists, the
    // bundle under it must open; if not, hidden leftovers are tolerated but no visible entry is.
    if (QFileInfo::exists(path)) {
        KPError error;
        EXPECT_TRUE(KRRenderJobBundle::initWithBundlePath(path, &error)) << error.localizedFailureReason().toStdString();
    } else {
        for (const QString& entry : bundleTestEntries(folder.path()))
            EXPECT_TRUE(entry.startsWith(QLatin1Char('.'))) << entry.toStdString();
    }
}

TEST(KRRenderJobBundle, readsBackTheTimelineSettingsAndPlayables)
{
    QTemporaryDir folder;
    const auto original = bundleTestBundle();
    const QString path = bundleTestPath(folder.path());
    ASSERT_TRUE(original->writeToBundleAtPath(path).isNull());
    KPError error;
    const auto bundle = KRRenderJobBundle::initWithBundlePath(path, &error);
    ASSERT_TRUE(bundle) << error.localizedFailureReason().toStdString();
    const auto items = bundle->timeline()->items();
    const auto originalItems = original->timeline()->items();
    // Has to stop the test on failure, since the loop below indexes two items.
    ASSERT_EQ(items.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(items[i]->playable()->propertyList(), originalItems[i]->playable()->propertyList());
        EXPECT_TRUE(items[i]->importSettings()->isEqual(*originalItems[i]->importSettings()));
        EXPECT_TRUE(items[i]->exportSettings()->isEqual(*originalItems[i]->exportSettings()));
    }
    // Checked directly as well, because a field that propertyList leaves out would be missing from
    // both sides above and still compare equal.
    EXPECT_EQ(items[0]->playable()->info.rating, 4);
    EXPECT_EQ(items[0]->playable()->fps, 23.976);
    EXPECT_EQ(items[1]->playable()->info.rating, std::nullopt);
    EXPECT_TRUE(bundle->exportSettings()->isEqual(*original->exportSettings()));
    EXPECT_EQ(bundle->numberOfFilters(), 1);
    // An index past the last filter gives null.
    EXPECT_EQ(bundle->filterWithIndex(1), nullptr);
    const QVariantMap parameters = bundle->filterParametersWithIndex(0);
    const QVariantMap expected = bundleTestParameters();
    // These values compare directly as QVariants. The transform and the vector below are taken out
    // as their own types first, and the image's pixels are compared in the first test.
    for (const char* key : {"inputSlopeR", "inputCubeDimension", "inputCubeData", "lookName", "note"})
        EXPECT_EQ(parameters.value(key), expected.value(key)) << key;
    EXPECT_EQ(parameters.value("renderFlipTransform").value<KPAffineTransform>(),
              expected.value("renderFlipTransform").value<KPAffineTransform>());
    EXPECT_EQ(parameters.value("inputCropSizeRectangle").value<KPVector>(), KPVector(0, 0, 8, 8));
}

} // namespace
