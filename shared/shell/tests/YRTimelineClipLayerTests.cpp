#include "platform/core/KPException.h"
#include "shared/shell/YRTimelineClipLayer.h"
#include "shared/shell/YRTimelineSeekerLabelLayer.h"
#include "shared/shell/tests/YRTimelineTestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// The bar drawn alone at its size on a transparent image.
QImage drawnBar(const YRTimelineClipLayer::Ref& layer)
{
    QImage image(layer->frame().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    layer->layoutSublayers();
    painter.translate(-layer->frame().topLeft());
    layer->render(painter);
    return image;
}

// Mean and largest difference of the colour and alpha channels.
std::pair<double, int> difference(const QImage& a, const QImage& b)
{
    double sum = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                sum += std::abs(d);
                largest = std::max(largest, std::abs(d));
            }
        }
    return {sum / (a.width() * a.height() * 4.0), largest};
}

// Counts the bar's requests to be painted again.
struct Redraws
{
    explicit Redraws(const YRTimelineClipLayer::Ref& layer)
    {
        layer->setDisplayRectHandler([this](const QRectF&) { ++count; });
    }
    int count = 0;
};

} // namespace

TEST(YRTimelineClipLayer, FixedSelectionLengthAndRequiredClip)
{
    YRClipLibrary clips;
    auto layer = YRTimelineClipLayer::layerWithClip(clips.version(10));
    EXPECT_TRUE(layer->isSelected());
    layer->setSelected(false);
    EXPECT_TRUE(layer->isSelected());
    EXPECT_EQ(layer->length(), 10.0f);
    layer->setLength(3);
    EXPECT_EQ(layer->length(), 10.0f);
    EXPECT_FALSE(layer->showsPlayhead() || layer->showsSeeker());
    EXPECT_EQ(layer->cornerRadius(), 3.0);

    // Frames outside the clip hide the indicators; the playhead keeps the frame it was given.
    layer->setPlayheadFrameIdx(12);
    EXPECT_FALSE(layer->showsPlayhead());
    EXPECT_EQ(layer->playheadFrameIdx(), 12);
    layer->setSeekerFrameIdx(9);
    EXPECT_TRUE(layer->showsSeeker());
    layer->setSeekerFrameIdx(10);
    EXPECT_FALSE(layer->showsSeeker());
    EXPECT_EQ(layer->seekerFrameIdx(), -1);
    EXPECT_EQ(layer->labelSize(), QSizeF(0, 0));

    try {
        YRTimelineClipLayer::layerWithClip(nullptr);
        ADD_FAILURE() << "a clip layer without clip";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInternalInconsistencyException);
        EXPECT_EQ(e.reason(), QStringLiteral("YRTimelineClipLayer requires a valid clip object for initialization."));
    }
}

TEST(YRTimelineClipLayer, SeekerLabelFollowsTheSeeker)
{
    YRClipLibrary clips;
    auto layer = YRTimelineClipLayer::layerWithClip(clips.version(10));
    layer->setFrame(QRectF(0, 0, 200, 24));
    EXPECT_EQ(YRTimelineSeekerLabelLayer::seekerFont().family(), QStringLiteral("DejaVu Sans"));
    layer->setSeekerLabelString(QStringLiteral("01:00:00:09"));
    layer->setSeekerFrameIdx(9);
    const QSizeF size = layer->labelSize();
    EXPECT_GT(size.width(), 50);
    layer->layoutSublayers();
    ASSERT_EQ(layer->seekerLabelLayer()->superlayer(), layer.get());
    EXPECT_DOUBLE_EQ(layer->seekerLabelLayer()->frame().right(), 200.0); // clamped at the right end
    EXPECT_DOUBLE_EQ(layer->seekerLabelLayer()->frame().width(), size.width() + 8);
    layer->setSeekerFrameIdx(0);
    layer->layoutSublayers();
    EXPECT_DOUBLE_EQ(layer->seekerLabelLayer()->frame().x(), 0.0);
    layer->hideSeeker();
    layer->layoutSublayers();
    EXPECT_EQ(layer->seekerLabelLayer()->superlayer(), nullptr);
    EXPECT_TRUE(layer->seekerLabelString().isEmpty());
}

TEST(YRTimelineClipLayer, RedrawsOnObservedChangesAndLetsGoOfDeletedObjects)
{
    YRClipLibrary clips;
    KXVideoVersionRef version = clips.version(10, 0, 9);
    auto layer = YRTimelineClipLayer::layerWithClip(version);
    ASSERT_TRUE(clips.library.context->save());
    Redraws redraws(layer);

    version->setInPoint(2);
    EXPECT_EQ(redraws.count, 1);
    version->setStatus(3); // not observed
    EXPECT_EQ(redraws.count, 1);
    KXCuePointRef cue = clips.cuePoint(version, 5, 1);
    EXPECT_EQ(redraws.count, 2);
    version->videoClip()->removeCuePointsObject(cue);
    EXPECT_EQ(redraws.count, 3);
    version->setOutPointInclusive(6);
    EXPECT_EQ(redraws.count, 4);

    const KXVideoClipRef clip = version->videoClip();
    layer->setFrame(QRectF(0, 0, 100, 24));
    layer->setPlayheadFrameIdx(4);
    const QImage before = drawnBar(layer);
    clips.library.context->deleteObject(version);
    clips.library.context->processPendingChanges();
    EXPECT_EQ(layer->representedVersion(), nullptr);
    EXPECT_EQ(layer->representedClip(), clip);
    EXPECT_FALSE(layer->showsPlayhead());
    clips.library.context->deleteObject(clip);
    clips.library.context->processPendingChanges();
    EXPECT_EQ(layer->representedClip(), nullptr);
    const int afterDeletion = redraws.count;
    version->setInPoint(1);
    clip->addCuePointsObject(clips.cuePoint(clips.version(4), 1, 0));
    EXPECT_EQ(redraws.count, afterDeletion);

    // Only the gradient is left: the same bar as a clip of no frames.
    const QImage gradientOnly = drawnBar(layer);
    EXPECT_NE(before, gradientOnly);
    auto empty = YRTimelineClipLayer::layerWithClip(clips.version(0));
    empty->setFrame(layer->frame());
    EXPECT_EQ(difference(drawnBar(empty), gradientOnly).second, 0);
}

// The reference was drawn once and checked by eye: a dark bar with lighter regions before frame
// 2 and after frame 6, frame markers every 20 points, the orange playhead on frame 4, the blue
// seeker with its label on frame 7 and a red cue point with a one-frame bar on frame 5.
TEST(YRTimelineClipLayer, DrawnBarMatchesItsReference)
{
    YRClipLibrary clips;
    KXVideoVersionRef version = clips.version(10, 2, 6);
    clips.cuePoint(version, 5, 1);
    auto layer = YRTimelineClipLayer::layerWithClip(version);
    layer->setFrame(QRectF(0, 0, 200, 24));
    layer->setPlayheadFrameIdx(4);
    layer->setSeekerLabelString(QStringLiteral("7"));
    layer->setSeekerFrameIdx(7);
    const QImage drawn = drawnBar(layer);
    const QString path = QStringLiteral(KORVANE_TEST_SOURCE_DIR "/../../shell/tests/fixtures/clip-bar.png");
    if (qEnvironmentVariableIsSet("YR_WRITE_REFERENCES"))
        drawn.save(path);
    const QImage reference = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(reference.size(), drawn.size());
    const auto [mean, largest] = difference(drawn, reference);
    EXPECT_LT(mean, 1.0);
    EXPECT_LT(largest, 64);
}
