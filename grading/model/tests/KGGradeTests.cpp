// The stored grade's thumbnail: read from "thumbnailPath", fitted into 180 × 82 keeping its
// shape, marked with the indicator at half strength for a high-quality grade.
#include "grading/model/KGGrade.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPPersistentStoreCoordinator.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Inserting "Grade" into a context with this model yields the KGGrade that the fixture casts to.
// Both attributes are optional, so a grade may have no highQuality value.
const char* const kGradeModelJSON = R"({"entities": [{"name": "Grade", "class": "KGGrade", "abstract": false,
    "attributes": [{"name": "thumbnailPath", "type": 700, "optional": true},
                   {"name": "highQuality", "type": 800, "optional": true}],
    "relationships": []}]})";

// Keep the fixture alive as long as thumbnails are read, since QTemporaryDir deletes the folder
// and its image files when the fixture goes.
struct GradeFixture
{
    QTemporaryDir dir;
    KPManagedObjectContextRef context = std::make_shared<KPManagedObjectContext>();
    GradeFixture()
    {
        auto model = KPManagedObjectModel::modelWithJSON(kGradeModelJSON);
        // EXPECT and not ASSERT: a failing ASSERT leaves by a plain return, which GoogleTest does
        // not support in constructors or in functions that return a value, such as grade().
        EXPECT_TRUE(model);
        context->setPersistentStoreCoordinator(std::make_shared<KPPersistentStoreCoordinator>(model));
    }
    // A grade whose thumbnail file is a solid image of the given size (none for an empty size).
    std::shared_ptr<KGGrade> grade(QSize size, QVariant highQuality = {}, QColor colour = QColor(32, 64, 128))
    {
        // The name depends on the size alone, so a second grade of the same size overwrites the
        // first one's file. The indicator test does this with thumb-1920x1080.png, which works
        // because both grades use the same colour.
        const QString path = dir.filePath(QStringLiteral("thumb-%1x%2.png").arg(size.width()).arg(size.height()));
        if (!size.isEmpty()) {
            // PNG is lossless, so the solid colour comes back from the file unchanged and tests
            // can compare pixels with it.
            QImage image(size, QImage::Format_RGB32);
            image.fill(colour);
            EXPECT_TRUE(image.save(path));
        }
        auto grade = std::dynamic_pointer_cast<KGGrade>(context->insertNewObjectForEntityForName(QStringLiteral("Grade")));
        EXPECT_TRUE(grade);
        if (!grade)
            return nullptr;
        grade->setValueForKey(path, QStringLiteral("thumbnailPath"));
        if (highQuality.isValid())
            grade->setValueForKey(highQuality, QStringLiteral("highQuality"));
        return grade;
    }
};

} // namespace

TEST(KGGrade, FitsInsideTheThumbnailBoxKeepingItsShape)
{
    struct Case
    {
        QSizeF image;
        QSizeF fitted;
    };
    // Hand-computed: the box is 180 × 82 (ratio 0.4556); wider images are limited by 180.
    const Case cases[] = {
        {{1920, 1080}, {82.0 * 1920 / 1080, 82}}, // 145.78 × 82
        {{100, 50}, {164, 82}},                   // at most 82 high is no reason to overflow
        {{4000, 100}, {180, 4.5}},
        {{180, 82}, {180, 82}},
        {{10, 1000}, {0.82, 82}},
        {{0, 50}, {}},
        {{50, 0}, {}},
    };
    // A zero side expects the default QSizeF, which is -1 × -1 and not 0 × 0. For 4000 × 100 the
    // width decides, 100 × 180 / 4000 = 4.5; for 10 × 1000 the height does, 10 × 82 / 1000 = 0.82.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << " x " << c.image.height());
        const QSizeF fitted = KGGrade::thumbnailSizeForImageSize(c.image);
        EXPECT_NEAR(fitted.width(), c.fitted.width(), 1e-9);
        EXPECT_NEAR(fitted.height(), c.fitted.height(), 1e-9);
    }
}

TEST(KGGrade, ThumbnailIsTheFittedImageAndNothingForNoImage)
{
    GradeFixture f;
    // The image has the fitted size rounded to whole pixels: 145.78 gives 146, and the 4.5 of the
    // 4000 × 100 image gives 5.
    EXPECT_EQ(f.grade({1920, 1080})->thumbnail().size(), QSize(146, 82));
    EXPECT_EQ(f.grade({100, 50})->thumbnail().size(), QSize(164, 82));
    EXPECT_EQ(f.grade({4000, 100})->thumbnail().size(), QSize(180, 5));

    EXPECT_TRUE(f.grade({})->thumbnail().isNull()); // missing file
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a
    // thumbnail() that simply opened the path would hang the test.
    auto pipe = f.grade({});
    const QString fifo = f.dir.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(mkfifo(fifo.toUtf8().constData(), 0600), 0);
    pipe->setValueForKey(fifo, QStringLiteral("thumbnailPath"));
    EXPECT_TRUE(pipe->thumbnail().isNull()); // answered at once, not blocked on the pipe
    auto damaged = f.grade({});
    const QString garbage = f.dir.filePath(QStringLiteral("garbage.png"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The PNG signature is correct and the rest is junk, so recognising the format is not enough;
    // decoding has to fail.
    file.write("\x89PNG\r\n\x1a\nnot really");
    file.close();
    damaged->setValueForKey(garbage, QStringLiteral("thumbnailPath"));
    EXPECT_TRUE(damaged->thumbnail().isNull());

    auto grade = f.grade({100, 50});
    QImage other(10, 10, QImage::Format_RGB32);
    other.fill(Qt::red);
    // Setting a red image leaves the result unchanged: thumbnail() still answers from the file at
    // thumbnailPath.
    grade->setThumbnail(other);
    const QImage after = grade->thumbnail();
    EXPECT_EQ(after.size(), QSize(164, 82));
    EXPECT_EQ(after.pixelColor(3, 3), QColor(32, 64, 128));
}

TEST(KGGrade, HighQualityIndicatorSitsFivePointsFromTheCornerAtHalfStrength)
{
    GradeFixture f;
    const QColor background(32, 64, 128);
    const QImage plain = f.grade({1920, 1080}, false, background)->thumbnail();
    ASSERT_EQ(plain.size(), QSize(146, 82));
    for (int y = 0; y < plain.height(); y += 9)
        for (int x = 0; x < plain.width(); x += 7)
            ASSERT_EQ(plain.pixelColor(x, y), background) << x << "," << y;

    const QImage marked = f.grade({1920, 1080}, true, background)->thumbnail();
    const QImage indicator = KGGrade::highQualityIndicator().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(indicator.isNull());
    ASSERT_EQ(marked.size(), QSize(146, 82));
    // QImage counts y downwards, so this is the bottom right corner. An indicator of 20 × 20 would
    // start at 146 - 25 = 121 and 82 - 25 = 57.
    const int left = 146 - (indicator.width() + 5), top = 82 - (indicator.height() + 5);
    // Source-over at half strength, by hand: out = bg + 0.5 · a · (c − bg), per channel.
    int opaque = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) {
            const QColor got = marked.pixelColor(x, y);
            QColor expected = background;
            if (x >= left && x < left + indicator.width() && y >= top && y < top + indicator.height()) {
                const QColor c = indicator.pixelColor(x - left, y - top);
                const double a = 0.5 * c.alphaF();
                // Counted for the last check: over a nearly transparent indicator the blend would
                // equal the background and the comparison would prove nothing.
                opaque += c.alpha() == 255;
                expected = QColor::fromRgbF(float(background.redF() + a * (c.redF() - background.redF())),
                                            float(background.greenF() + a * (c.greenF() - background.greenF())),
                                            float(background.blueF() + a * (c.blueF() - background.blueF())));
            }
            // Two codes of slack cover rounding in the blend. An opaque white pixel over red 32,
            // for instance, gives 32 + 0.5 × 223 = 143.5, which no 8-bit code holds.
            ASSERT_LE(std::abs(got.red() - expected.red()), 2) << x << "," << y;
            ASSERT_LE(std::abs(got.green() - expected.green()), 2) << x << "," << y;
            ASSERT_LE(std::abs(got.blue() - expected.blue()), 2) << x << "," << y;
        }
    EXPECT_GT(opaque, indicator.width() * indicator.height() / 2);
}
