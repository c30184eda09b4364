/*
 * Checks that the pictures of versions, grades and folders come from the right file, pass through
 * the right filter and are cached or rebuilt at the right moment. A global environment first
 * declares a tint provider for the colour role, so a version's grade can be read off the blue of
 * its poster. Most tests then build a KXMediaLibrary, write a small flat JPEG at the path the
 * thumbnail classes name, ask for the poster and sample one pixel. The thumbnail cache is keyed by
 * version uid, so a test that replaces the file behind a real poster or an icon has to call
 * fetchNewThumbnail or clearThumbnailCache before it asks again.
 */
#include "jobs/engine/KXCopyJobOperation.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXFolder.h"
#include "platform/core/KPOperationQueue.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXGrade.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXResidual.h"
#include "model/KXTarnwickGrade.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/desktop/KPWorkspaceIcons.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImageContext.h"
#include "platform/image/KPImageTypes.h"
#include "platform/rendering/KRFrameSource.h"
#include "platform/rendering/KRFrameSourceRegistry.h"
#include "platform/rendering/KRImageFileWriter.h"
#include "platform/rendering/KRPlayable.h"
#include "shared/media/KXColorFilterProviding.h"
#include "shared/media/KXGradeThumbnail.h"
#include "shared/media/KXItemCache.h"
#include "shared/media/KXVersionThumbnail.h"
#include "shared/media/tests/KXMediaTestSupport.h"
#include "shared/media/ui/KXGradeThumbnailImage.h"
#include "shared/media/ui/KXPosterHooks.h"
#include "shared/media/ui/KXRenderPresetIcon.h"
#include "shared/media/ui/KXVersionPoster.h"
#include "utilities/files/KUIconHelper.h"
#include "utilities/files/KUPathUtility.h"
#include "utilities/values/KUExtensionRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QUrl>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#undef signals
#include <gio/gio.h>

using namespace XMManagedObjectContext;

// The colour role of these tests: a colour matrix whose blue row is 1 − the exposure of the
// version's grade, so versions with different grades draw different pixels from one file.
class KXTestTintColorProvider : public KPObject, public KXColorFilterProviding
{
    KP_OBJECT(KXTestTintColorProvider)
public:
    // Gives the bare filter; its values come separately from filterParametersForVideoVersion, so
    // both must describe the same filter.
    std::shared_ptr<KPFilter> filterForVideoVersion(const KXVideoVersionRef&, int outputMode) override
    {
        // Posters are asked for at output mode 2 only, so a request at another mode fails the test
        // that is running.
        EXPECT_EQ(outputMode, 2);
        return KPFilterRegistry::shared().filterWithName(QStringLiteral("CIColorMatrix"));
    }
    QVariantMap filterParametersForVideoVersion(const KXVideoVersionRef& version, int) override
    {
        // A version without a grade, with another kind of grade or without an exposure counts as
        // exposure 0, which gives the blue row (0, 0, 1, 0) and leaves blue as it is. An exposure
        // of 0.5 gives (0, 0, 0.5, 0), so a blue of 200 is drawn as 100.
        const auto grade = std::dynamic_pointer_cast<KXTarnwickGrade>(version->grade());
        const double exposure = grade ? grade->exposure().value_or(0.0) : 0.0;
        return {{QStringLiteral("inputBVector"), QVariant::fromValue(KPVector(0, 0, 1.0 - exposure, 0))}};
    }
};
// The bundle names the provider by a string, so the class must be registered for that name to lead
// to an object.
KP_REGISTER_CLASS(KXTestTintColorProvider, KPObject);

namespace {

// Declares the tint provider in the program's own bundle before anything reads the registry.
class KXTintRoleEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // The dictionary is copied, given one more extension and registered again under the same
        // name, identifier and version. Starting from the copy keeps the entries the bundle
        // already declares, its other extensions included.
        const KPBundle& main = KPBundle::mainBundle();
        QVariantMap info = main.infoDictionary();
        QVariantMap extensions = info.value(QStringLiteral("KUExtensions")).toMap();
        extensions.insert(KXColorFilterProviderRole,
                          QVariantMap{{QStringLiteral("KUClassName"), QStringLiteral("KXTestTintColorProvider")}});
        info.insert(QStringLiteral("KUExtensions"), extensions);
        KPBundle::registerBundle(main.name(), main.bundleIdentifier(), main.version(), info, true);
    }
};
// Added while static objects are initialised, so SetUp runs before the first test. GoogleTest owns
// the environment and deletes it.
[[maybe_unused]] testing::Environment* const gKXTintRole = testing::AddGlobalTestEnvironment(new KXTintRoleEnvironment);

// One flat colour survives JPEG compression almost unchanged, so tests can compare a single pixel
// within a few levels. The default size is 16:9 with its centre at (32, 18).
QByteArray kxFlatJpeg(const QColor& color, const QSize& size = QSize(64, 36))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return kxJpegData(image, 0.9f);
}

// Reading the colour asks for the poster's image and so renders it; tests of isRendered must look
// before calling this. A poster without an image gives an invalid colour whose channels are 0, so
// a check for a bright channel fails instead of reading outside the image.
QColor kxCentre(const KXPoster& poster)
{
    const QImage image = poster.image();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Makes a grade of the kind the tint provider reads and sets it as the version's own. The version
// must be a video version, since the cast is used without a check.
KXTarnwickGradeRef kxVersionGrade(KXMediaLibrary& lib, const KXVersionRef& version, double exposure)
{
    auto grade = std::dynamic_pointer_cast<KXTarnwickGrade>(lib.insertGrade());
    grade->setExposure(exposure);
    std::dynamic_pointer_cast<KXVideoVersion>(version)->setVersionGrade(grade);
    return grade;
}

} // namespace

// Two versions of one clip share a poster path but not a cache entry or a filter, so the same
// bytes must give two different pictures.
TEST(KXVersionPoster, VersionsOfOneClipShareTheFileButDrawThroughTheirOwnGrades)
{
    KXMediaLibrary lib;
    // With any other provider in the role the blue values expected below would mean nothing, so
    // the test stops here.
    ASSERT_EQ(KUExtensionRegistry::sharedClassNameForRole(KXColorFilterProviderRole), "KXTestTintColorProvider");
    kxVersionGrade(lib, lib.rollVersion, 0.0);
    kxVersionGrade(lib, lib.binVersion, 0.5);
    // Only the roll version's path is written; the next line shows that this is also the bin
    // version's file.
    ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*lib.rollVersion), kxFlatJpeg(QColor(200, 200, 200))));
    EXPECT_EQ(KXVersionThumbnail::posterPath(*lib.rollVersion), KXVersionThumbnail::posterPath(*lib.binVersion));

    const KXPoster roll = KXVersionPoster::poster(lib.rollVersion);
    const KXPoster bin = KXVersionPoster::poster(lib.binVersion);
    ASSERT_FALSE(roll.isNull());
    ASSERT_FALSE(bin.isNull());
    EXPECT_EQ(roll.size(), QSizeF(64, 36));
    // Rendered only when first drawn, then kept as a bitmap.
    EXPECT_FALSE(roll.isRendered());
    // This is the first draw of both posters. It applies the grade's filter and leaves only the
    // bitmap behind.
    const QColor rollColour = kxCentre(roll);
    const QColor binColour = kxCentre(bin);
    EXPECT_TRUE(roll.isRendered());
    // The file's blue is 200: exposure 0 gives 200 × (1 − 0) = 200 and exposure 0.5 gives 200 × (1
    // − 0.5) = 100. The margin of 3 allows for JPEG loss and rounding. Red is untouched by the
    // tint, so it has to agree between the two.
    EXPECT_NEAR(rollColour.blue(), 200, 3);
    EXPECT_NEAR(binColour.blue(), 100, 3);
    EXPECT_NEAR(binColour.red(), rollColour.red(), 1);
    // Identities are compared, not pixels: a poster built a second time from the same file would
    // look the same but have another identity.
    const auto cache = KXVersionThumbnail::thumbnailCache();
    EXPECT_EQ(cache->valueForKey(lib.rollVersion->uid()).value<KXPoster>().identity(), roll.identity());
    EXPECT_EQ(cache->valueForKey(lib.binVersion->uid()).value<KXPoster>().identity(), bin.identity());
    EXPECT_EQ(KXVersionPoster::poster(lib.binVersion).identity(), bin.identity());

    // A new thumbnail is one "poster" change, after which the poster is built again.
    int changes = 0;
    // The change is announced on the calling thread, so the counter can be read right after the
    // fetch without waiting.
    auto observation = kpObserve(lib.binVersion.get(), QStringLiteral("poster"), {}, [&](auto&&...) { ++changes; });
    KXVersionThumbnail::fetchNewThumbnail(*lib.binVersion);
    EXPECT_EQ(changes, 1);
    // The file has not changed, so only the identity can show that the cached poster was dropped
    // and another one built.
    EXPECT_NE(KXVersionPoster::poster(lib.binVersion).identity(), bin.identity());
    EXPECT_TRUE(bin.draw(nullptr, QRectF()) == false); // no painter, no drawing
}

// The poster of a linear-light source (a raw camera's device): the file keeps the frame's linear
// values under the sRGB curve, as the rendering layer writes them, and the poster drawn shows their
// Rec. 709 encoding, as numpy computes it from the source's own values.
TEST(KXVersionPoster, ALinearSourcesPosterShowsTheRec709EncodingOfItsValues)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "ffmpeg or python3 is missing";
    // An interpreter without the module exits with an error, which is a reason to skip, not to
    // fail.
    if (kxRunTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import numpy")}) != 0)
        GTEST_SKIP() << "numpy is missing";
    KXMediaLibrary lib;
    // Exposure 0 turns the tint into an identity, so the pixels show the transfer curve alone.
    kxVersionGrade(lib, lib.rollVersion, 0.0);
    // Set before any poster is asked for, so that the clip counts as a linear-light source when
    // its poster is built.
    lib.clip->setImportPluginIdentifier(QStringLiteral("com.korvane.importPlugin.dng.blackmagic"));
    // Eight grey tiles of 16 × 16 pixels, one stop apart and more.
    const std::vector<double> values = {0.005, 0.01, 0.02, 0.045, 0.09, 0.18, 0.36, 0.9};
    // Eight tiles side by side make a picture of 128 × 16 pixels.
    const int width = 16 * int(values.size()), height = 16;
    QTemporaryDir dir;
    // The pixel format describes the headerless input given to ffmpeg, the encoding holds the
    // arguments for the file it writes. The name serves the failure trace and tells the EXR case
    // from the TIFF case.
    struct Format
    {
        const char* name;
        const char* pixelFormat;
        QStringList encoding;
    };
    // The same ramp goes through an integer and a floating-point format, as each is read and
    // quantised in its own way.
    for (const Format& format : {Format{"ramp.tiff", "rgb48le", {"-pix_fmt", "rgb48le"}},
                                 Format{"ramp.exr", "gbrpf32le", {"-c:v", "exr", "-pix_fmt", "gbrpf32le"}}}) {
        SCOPED_TRACE(format.name);
        const bool exr = QByteArray(format.name).endsWith(".exr");
        // The source's values, quantised as the file holds them: 16-bit codes, or 32-bit floats in planes.
        QByteArray raw;
        std::vector<double> stored;
        for (double v : values) {
            // The expected result is computed from what the file can hold, not from the ideal
            // value: 0.005 × 65535 = 327.675 is stored as code 328, which is about 0.005005. For
            // EXR the value is rounded to a 32-bit float instead.
            const double q = exr ? double(float(v)) : std::round(v * 65535.0) / 65535.0;
            stored.push_back(q);
        }
        // Planar layout: a whole plane of floats, then the next. The tiles are grey, so the three
        // planes are equal and their order does not matter.
        if (exr) {
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const float f = float(stored[size_t(x / 16)]);
                        raw.append(reinterpret_cast<const char*>(&f), 4);
                    }
        } else {
            // Interleaved layout: the three 16-bit codes of a pixel stand next to each other.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c) {
                        // The stored value is a whole number of 65535ths, so the multiplication
                        // gives the code back, such as 328 for the first tile.
                        const quint16 code = quint16(std::lround(stored[size_t(x / 16)] * 65535.0));
                        raw.append(reinterpret_cast<const char*>(&code), 2);
                    }
        }
        const QString rawPath = dir.filePath(QStringLiteral("ramp.raw"));
        ASSERT_TRUE(kxWriteFile(rawPath, raw));
        // The file is named prefix, four digits, postfix, for example ramp.0000.tiff; the playable
        // below has to describe the same pattern.
        const QString prefix = dir.filePath(QStringLiteral("ramp."));
        const QString postfix = exr ? QStringLiteral(".exr") : QStringLiteral(".tiff");
        QByteArray errors;
        // Raw video has no header, so the size and pixel format must be given ahead of the input.
        // The "-y" lets ffmpeg overwrite without asking, which would otherwise wait for an answer.
        ASSERT_EQ(kxRunTool(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                            QStringList{"-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", format.pixelFormat, "-s",
                                        QStringLiteral("%1x%2").arg(width).arg(height), "-i", rawPath} +
                                format.encoding + QStringList{prefix + QStringLiteral("0000") + postfix},
                            nullptr, &errors),
                  0)
            << errors.toStdString();

        // The frame as the rendering layer reads it, written as the poster file of a linear source.
        KRPlayable playable;
        playable.playingCateogory = 0;
        playable.prefix = prefix;
        // Four digits and the range 0 to 0 describe a sequence of one frame, the file just
        // written.
        playable.numberOfDigits = 4;
        playable.startFrame = 0;
        playable.endFrameInclusive = 0;
        playable.postfix = postfix;
        KPError error;
        auto source = KRFrameSourceRegistry::shared().frameSourceForPlayable(playable, nullptr, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        const auto frame = source->imageForFrameAtIndex(0, &error);
        ASSERT_TRUE(frame) << error.localizedFailureReason().toStdString();
        // Four 32-bit floats make 16 bytes a pixel, so a row takes 128 × 16 = 2048 bytes and the
        // buffer 32768. It can start uninitialised because the render below covers the full
        // rectangle and is asserted to succeed.
        QByteArray pixels(qsizetype(width) * height * 16, Qt::Uninitialized);
        ASSERT_TRUE(KPImageContext().render(*frame, {0, 0, double(width), double(height)}, pixels.data(), width * 16,
                                            KPPixelFormat::RGBAf));
        const QString posterPath = KXVersionThumbnail::posterPath(*lib.rollVersion);
        QDir().mkpath(QFileInfo(posterPath).path());
        // The result is true for an error, hence the inverted assertion. Both formats write to the
        // same poster path, the second replacing the first.
        ASSERT_FALSE(KRImageFileWriter::writeImageFile(pixels, QSize(width, height), 2, posterPath, false));
        // Without this the second round would be given the first round's poster from the cache and
        // never look at the EXR's values.
        KXVersionThumbnail::fetchNewThumbnail(*lib.rollVersion);

        QStringList list;
        // Seventeen significant digits carry a double through text without loss, so numpy starts
        // from the exact stored value.
        for (double v : stored)
            list << QString::number(v, 'g', 17);
        QByteArray expectedText;
        // The curve is linear below 0.018 and a power above it. A value of 0.01 gives 4.5 × 0.01 ×
        // 255 ≈ 11; 0.18 gives (1.099 × 0.18^0.45 − 0.099) × 255 ≈ 104.
        ASSERT_EQ(kxRunTool(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral("-c"),
                             QStringLiteral("import numpy as np\n"
                                            "L = np.array([%1])\n"
                                            "V = np.where(L < 0.018, 4.5 * L, 1.099 * np.power(L, 0.45) - 0.099)\n"
                                            "print(' '.join(str(int(c)) for c in np.round(V * 255)))\n")
                                 .arg(list.join(QLatin1Char(',')))},
                            &expectedText),
                  0);
        const QStringList expected = QString::fromLatin1(expectedText).trimmed().split(QLatin1Char(' '));
        // The loop below indexes this list by tile, so a short answer must end the test first.
        ASSERT_EQ(expected.size(), qsizetype(values.size()));

        const KXPoster poster = KXVersionPoster::poster(lib.rollVersion);
        ASSERT_FALSE(poster.isNull());
        const QImage image = poster.image();
        ASSERT_EQ(image.size(), QSize(width, height));
        for (size_t i = 0; i < values.size(); ++i) {
            // Samples the middle of each tile, x = 8, 24 and so on up to 120, where blending at a
            // tile's edge cannot reach.
            const QColor colour = image.pixelColor(int(i) * 16 + 8, 8);
            // Two levels of room cover the 8-bit rounding on the way. Red must follow green, as a
            // grey tile has to stay grey.
            EXPECT_NEAR(colour.green(), expected[qsizetype(i)].toInt(), 2) << "tile of " << values[i];
            EXPECT_NEAR(colour.red(), colour.green(), 1) << "tile of " << values[i];
        }
    }
}

// Follows one version from no file to a real picture, then tries a file that cannot be decoded and
// a null version.
TEST(KXVersionPoster, PlaceholderUntilTheFileExistsAndCachingOnlyWhenAsked)
{
    KXMediaLibrary lib;
    const auto cache = KXVersionThumbnail::thumbnailCache();
    // This call has to come before poster(), which stores what it builds; otherwise the empty
    // cache entry would prove nothing.
    const KXPoster uncached = KXVersionPoster::posterWithoutCachingResult(lib.rollVersion);
    EXPECT_TRUE(uncached.isPlaceholder());
    EXPECT_FALSE(cache->valueForKey(lib.rollVersion->uid()).isValid());

    const KXPoster placeholder = KXVersionPoster::poster(lib.rollVersion);
    ASSERT_TRUE(placeholder.isPlaceholder());
    EXPECT_EQ(placeholder.name(), QStringLiteral("unknown_poster"));
    EXPECT_EQ(std::max(placeholder.size().width(), placeholder.size().height()), 240);
    const QImage original = KXVersionPoster::placeholderImage();
    // The shorter side is derived from the original's proportions, so the two ratios may differ
    // slightly by rounding.
    EXPECT_NEAR(placeholder.size().width() / placeholder.size().height(), double(original.width()) / original.height(), 0.01);
    EXPECT_TRUE(cache->valueForKey(lib.rollVersion->uid()).value<KXPoster>().isPlaceholder());

    // No cache call is needed after writing the file. The cached entry is a placeholder, and a
    // placeholder is built again on the next request, unlike a real poster.
    ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*lib.rollVersion), kxFlatJpeg(Qt::red)));
    const KXPoster real = KXVersionPoster::poster(lib.rollVersion);
    EXPECT_FALSE(real.isPlaceholder());
    EXPECT_EQ(real.size(), QSizeF(64, 36));
    EXPECT_GT(kxCentre(real).red(), 200);

    // A file that is no picture shows the placeholder; nothing is rendered of it.
    ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*lib.binVersion), "not a picture"));
    EXPECT_TRUE(KXVersionPoster::poster(lib.binVersion).isPlaceholder());
    // A null version gives a null poster, not the placeholder, so callers can tell "no version"
    // from "no picture yet".
    EXPECT_TRUE(KXVersionPoster::poster(nullptr).isNull());
}

// A residual is not a video version, so it takes the other branch: the icon of its file when there
// is no poster, and no colour filter when there is one.
TEST(KXVersionPoster, AResidualWithoutPosterShowsItsFileTypesIcon)
{
    KXMediaLibrary lib;
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("residual-icon"));
    const QString notes = QDir(folder).filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(kxWriteFile(notes, "notes\n"));
    auto owner =
        std::dynamic_pointer_cast<KXResidual>(lib.context()->insertNewObjectForEntityForName(QStringLiteral("Residual")));
    const KXVideoResourceRef resource = insertNewResourceWithPath(lib.context(), notes, false);
    ASSERT_TRUE(resource);
    // The version reaches notes.txt through its owner, so the resource has to belong to the owner
    // before the icon is asked for.
    resource->setOwner(owner);
    const KXVersionRef version = insertNewVersionWithResourceOwner(lib.context(), owner, lib.bin->mediaBinInfo());
    const KXPoster icon = KXVersionPoster::poster(version);
    ASSERT_FALSE(icon.isNull());
    // The icon is a final answer, not a placeholder, and therefore stays in the cache.
    EXPECT_FALSE(icon.isPlaceholder());
    EXPECT_EQ(icon.image().width(), icon.image().height());
    // With a poster file the residual shows the file itself, without colour filter.
    ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*version), kxFlatJpeg(QColor(10, 200, 10))));
    // The icon is cached as a real poster, so the new file would go unnoticed without this call. A
    // placeholder would have needed none.
    KXVersionThumbnail::clearThumbnailCache(*version);
    EXPECT_GT(kxCentre(KXVersionPoster::poster(version)).green(), 180);
    QDir(folder).removeRecursively();
}

TEST(KXRenderPresetDisplay, TheIconIsTheMovieTypesIcon)
{
    const QImage icon = KXRenderPresetDisplay::icon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(128, 128));
    // The path names no existing file, so the icon follows from the extension alone, and any
    // ".mov" path must give the same pixels.
    EXPECT_EQ(icon, KXVersionPoster::fileIcon(QStringLiteral("/nonexistent/other.mov")));
}

// Grades find their picture in a different order from versions and keep their placeholder, so the
// rules are checked one after the other on the same few grades.
TEST(KXGradeThumbnailImage, PicturesAndFilesOfGrades)
{
    KXMediaLibrary lib;
    ASSERT_TRUE(kxWriteFile(KXVersionThumbnail::posterPath(*lib.rollVersion), kxFlatJpeg(QColor(200, 200, 200))));

    // A clip's grade shows the clip's camera-roll poster, whatever file its own uid names.
    const KXGradeRef clipGrade = lib.insertGrade(lib.clip);
    // A red decoy at the grade's own path. The identity check below shows that a grade with a clip
    // never uses it and shares the poster cached for the roll version.
    ASSERT_TRUE(kxWriteFile(KXGradeThumbnail::thumbnailPath(*clipGrade), kxFlatJpeg(Qt::red)));
    EXPECT_EQ(KXGradeThumbnailImage::thumbnail(clipGrade).identity(), KXVersionPoster::poster(lib.rollVersion).identity());
    EXPECT_TRUE(lib.clip->valueForKey(QStringLiteral("name")).isValid());
    // The picture can also be read by key, as a variant that converts to KXPoster.
    EXPECT_TRUE(clipGrade->valueForKey(QStringLiteral("thumbnail")).canConvert<KXPoster>());

    // cachedThumbnail, then the file, then the placeholder, which is kept.
    const KXGradeRef free = lib.insertGrade();
    const KXPoster placeholder = KXGradeThumbnailImage::thumbnail(free);
    EXPECT_TRUE(placeholder.isPlaceholder());
    ASSERT_TRUE(kxWriteFile(KXGradeThumbnail::thumbnailPath(*free), kxFlatJpeg(Qt::blue)));
    // The blue file exists by now, yet the kept placeholder is returned. A version would have
    // switched to the file here; a grade needs fetchNewThumbnail first.
    EXPECT_EQ(KXGradeThumbnailImage::thumbnail(free).identity(), placeholder.identity());
    KXGradeThumbnail::fetchNewThumbnail(*free);
    const KXPoster fromFile = KXGradeThumbnailImage::thumbnail(free);
    EXPECT_FALSE(fromFile.isPlaceholder());
    EXPECT_GT(kxCentre(fromFile).blue(), 200);

    // Copies for another grade: from the clip's poster drawn afresh, or from this grade's picture.
    const KXGradeRef copy = lib.insertGrade();
    // Red tells the two sources apart: the clip's grey poster has a red of 200, while the picture
    // of the first grade is blue. The result is read from the file written for the copy.
    KXGradeThumbnailImage::createThumbnailForGrade(free, copy, lib.clip);
    EXPECT_NEAR(QImage(KXGradeThumbnail::thumbnailPath(*copy)).pixelColor(32, 18).red(), 200, 4);
    // With no clip the first grade's own picture is the source, and it overwrites the file the
    // previous call wrote.
    KXGradeThumbnailImage::createThumbnailForGrade(free, copy, nullptr);
    EXPECT_GT(QImage(KXGradeThumbnail::thumbnailPath(*copy)).pixelColor(32, 18).blue(), 200);
    const KXGradeRef unsafe = lib.insertGrade();
    // The uid becomes part of the file name, so this one would lead out of the thumbnails folder
    // to its parent. No escape.jpg may appear there.
    unsafe->setUid(QStringLiteral("../escape"));
    KXGradeThumbnailImage::createThumbnailForGrade(free, unsafe, nullptr);
    EXPECT_FALSE(QFileInfo::exists(QDir(KUPathUtility::thumbnailsFolder()).filePath(QStringLiteral("../escape.jpg"))));

    // Data sets the cached picture and the file; data that is no picture changes neither.
    const QByteArray green = kxFlatJpeg(Qt::green);
    KXGradeThumbnailImage::createThumbnailForData(copy, green);
    // The bytes are compared as a whole: the data is stored as given and not encoded again, which
    // would change a JPEG.
    EXPECT_EQ(kxReadFile(KXGradeThumbnail::thumbnailPath(*copy)), green);
    EXPECT_GT(kxCentre(copy->cachedThumbnail().value<KXPoster>()).green(), 200);
    KXGradeThumbnailImage::createThumbnailForData(copy, "garbage");
    // Still the green bytes, so the data is checked to be a picture before the file is touched.
    EXPECT_EQ(kxReadFile(KXGradeThumbnail::thumbnailPath(*copy)), green);
}

// Runs the icon step of a copy job with the desktop replaced by a recorder, then compares what was
// sent with the icon helper's own result.
TEST(KXPosterFolderIcons, ACopyWithReelFolderIconsSendsTheIconToTheWorkspace)
{
    KXMediaLibrary lib;
    // The poster is made larger than the icon so that scaling takes part: 1024 × 576 halves to the
    // 512 × 288 expected further down.
    ASSERT_TRUE(
        kxWriteFile(KXVersionThumbnail::posterPath(*lib.rollVersion), kxFlatJpeg(QColor(180, 60, 60), QSize(1024, 576))));
    // The caption is the text the icon is drawn with, so the comparison below passes the same
    // string to the helper.
    lib.rollVersion->setCaption(QStringLiteral("A001"));
    auto job = lib.library.insert<KXCopyJob>(QStringLiteral("CopyJob"));
    auto task = lib.library.insert<KXCopyTask>(QStringLiteral("CopyTask"));
    auto options = lib.library.insert<KXGeneralCopyOptionsBlob>(QStringLiteral("GeneralCopyOptionsBlob"));
    // The option belongs to the task's copy options, not to the job, so the options must be
    // attached to the task that is passed to the operation.
    options->setGenerateReelFolderIcons(true);
    task->setGeneralCopyOptions(options);
    task->setVersion(lib.rollVersion);
    job->addChildrenObject(task);
    ASSERT_TRUE(lib.context()->save());

    struct Sent
    {
        QByteArray png;
        QString folder;
    };
    QList<Sent> sent;
    std::mutex mutex;
    // Takes the place of the desktop call, so no real folder icon is set. The work goes through an
    // operation queue and may arrive on another thread, hence the lock; returning true reports
    // success.
    KPWorkspace::setSetIconForFileFunction([&](const QByteArray& png, const QString& folder) {
        std::lock_guard lock(mutex);
        sent.append({png, folder});
        return true;
    });
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("reel"));
    {
        KXCopyJobOperation operation(*job);
        operation.generateReelFolderIconsForCopyTask(task, folder);
        // The icon is made on the label queue after the call above has returned. Without waiting,
        // the list could still be empty when it is checked.
        KXCopyJobOperation::labelQueue().waitUntilAllOperationsAreFinished();
    }
    // The recorder refers to this test's local list and mutex, so it must be removed before they
    // go. It stands ahead of the first assertion because a failed one would leave the function.
    KPWorkspace::setSetIconForFileFunction({});
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].folder, folder);
    const QImage icon = QImage::fromData(sent[0].png, "PNG");
    ASSERT_EQ(icon.size(), QSize(512, 512));
    // The icon is the helper's for the poster at 512 pixels and the caption.
    const QImage poster = QImage::fromData(*kxFolderIconPosterOfVersion(lib.rollVersion));
    EXPECT_EQ(poster.size(), QSize(512, 288));
    // Images of different pixel formats do not compare equal, and a decoded PNG may come back in
    // another format than the helper's image, so both are converted first.
    EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32),
              KUIconHelper::folderIconForImage(poster, QStringLiteral("A001")).convertToFormat(QImage::Format_ARGB32));
    // The icon reaches the folder through the workspace alone; nothing may be left among the
    // copied files.
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QDir(folder).removeRecursively();
}

// Uses a private session bus so that the metadata written here stays apart from the user's
// session. The test needs a working metadata store and skips where there is none.
TEST(KPWorkspaceIcons, AFolderIconIsAMetadataAttributeNamingThePNG)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (daemon.isEmpty() || gio.isEmpty())
        GTEST_SKIP() << "dbus-daemon or gio is not installed";
    QProcess bus;
    // Without forking the daemon stays this process's child and can be stopped at the end. It
    // prints its address on descriptor 1, the output read below.
    bus.start(daemon, {"--session", "--nofork", "--print-address=1"});
    if (!bus.waitForStarted() || !bus.waitForReadyRead(10000))
        GTEST_SKIP() << "no session bus could be started";
    const QByteArray address = bus.readLine().trimmed();
    // The private bus's address holds for this test only: the program's later tests (and GLib, which
    // would end the process once a bus it was given goes away) see the address the program had.
    struct SessionBusAddress
    {
        // Both values are taken before the variable is changed. An unset variable and an empty one
        // read the same through qgetenv, so the flag decides whether to restore or to remove it;
        // the destructor does so on early returns as well.
        const bool wasSet = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        ~SessionBusAddress()
        {
            if (wasSet)
                qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
            else
                qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    } restoreAddress;
    // Programs started from here inherit the variable, so the gio tool and GLib in this process
    // talk to the same bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("icon"));
    // Asks through a separate process, so an attribute counts only once it has reached the store
    // and not just this process's memory.
    auto gioInfo = [&] {
        QProcess info;
        info.start(gio, {"info", "-a", "metadata::custom-icon", folder});
        info.waitForFinished(20000);
        return QString::fromUtf8(info.readAllStandardOutput());
    };
    QProcess probe;
    probe.start(gio, {"set", folder, "metadata::custom-icon", "file:///probe.png"});
    probe.waitForFinished(20000);
    // A successful exit alone is not taken as proof: the value must also come back when read,
    // otherwise the checks below would fail for lack of a store.
    const bool metadataStore = probe.exitCode() == 0 && gioInfo().contains(QLatin1String("file:///probe.png"));
    if (metadataStore) {
        QImage picture(512, 512, QImage::Format_ARGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        EXPECT_TRUE(KPWorkspace::setIconForFile(png, folder));
        // The attribute holds only the address of a picture, so the PNG itself must lie in a
        // lasting place: the user's cache folder, with the bytes unchanged.
        const QString iconPath = KPWorkspace::customIconPathForFile(folder);
        EXPECT_TRUE(iconPath.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
        EXPECT_EQ(kxReadFile(iconPath), png);
        // The store keeps a file URL, so the path is converted in the same way before it is looked
        // for.
        EXPECT_TRUE(gioInfo().contains(QUrl::fromLocalFile(iconPath).toString())) << gioInfo().toStdString();
        EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        // A folder that does not exist is reported as false.
        EXPECT_FALSE(KPWorkspace::setIconForFile(png, folder + QStringLiteral("/missing")));
    }
    // GLib's shared session connection (the metadata store's) would end the program when its bus goes.
    if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        // Has to happen while the bus is still running, as the setting must be in place when the
        // connection closes.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        // g_bus_get_sync hands out a reference of its own to the shared connection. This gives
        // back that reference only; the setting stays with the connection.
        g_object_unref(connection);
    }
    // Asks the daemon to end and kills it after five seconds, waiting each time so that no running
    // child is left when the QProcess goes.
    bus.terminate();
    if (!bus.waitForFinished(5000)) {
        bus.kill();
        bus.waitForFinished();
    }
    QDir(folder).removeRecursively();
    // Skipping comes last so that the bus is stopped and the folder removed in this case too.
    if (!metadataStore)
        GTEST_SKIP() << "gio cannot set metadata attributes here (no metadata daemon)";
}
