/*
 * Checks the text and the icon attachments of the labels that KUPathLabels builds from KUPath and
 * KUPathShortener objects. A cache subclass replaces the system's icons with plain coloured
 * squares, so the results do not depend on the desktop, while the base class's counting stays in
 * use. Volumes are folders in a temporary directory where just some of the paths are created,
 * which lets the second test compare existing folders with missing ones.
 */
#include "platform/core/KPAttributedString.h"
#include "utilities/files/KUPath.h"
#include "utilities/files/ui/KUPathIconCache.h"
#include "utilities/files/ui/KUPathLabels.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Icons by what was asked, each look-up counted by the cache.
class FakeIcons : public KUPathIconCache
{
protected:
    QImage workspaceIcon(const QString& path, Generic generic) override
    {
        // Twice the width and height of the 16 × 16 icon expected in the labels, so the size check
        // below also covers the scaling.
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        // One colour per kind of request lets a test tell from a single pixel which image a label
        // received.
        image.fill(generic == Generic::Folder ? Qt::yellow : generic == Generic::Drive ? Qt::gray : Qt::blue);
        return image;
    }
};

// Spelled out here instead of taken from KPAttributedString, so a changed attachment character or
// space makes the comparisons fail.
const QString kIcon = QString(QChar(0xFFFC)) + QChar(0x00A0);
const QString kSeparator = QStringLiteral(" \u2014 ");

KUPathRef pathOn(const KUVolumeInfoRef& volume, const QString& relative, bool isDirectory = true)
{
    return KUPath::pathWithVolumeInfo(volume, relative, isDirectory);
}

} // namespace

TEST(KUPathLabels, LabelsShowTheDistinguishingParts)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("A/Shoot/Day1/Clips"));
    const auto a = std::make_shared<KUVolumeInfo>(root.filePath(QStringLiteral("A")), QStringLiteral("A"));
    const auto b = std::make_shared<KUVolumeInfo>(root.filePath(QStringLiteral("B")), QStringLiteral("B"));
    struct Case
    {
        QList<KUPathRef> paths;
        QStringList labels;
    };
    // In the first case the paths part at component 1, so Day1 and Day2 appear between volume and
    // item. In the second the relative paths are equal and just the volumes differ, and a single
    // path has nothing to be distinguished from, so neither shows a folder.
    const Case cases[] = {
        {{pathOn(a, QStringLiteral("Shoot/Day1/Clips")), pathOn(a, QStringLiteral("Shoot/Day2/Clips"))},
         {kIcon + "A" + kSeparator + kIcon + "Day1" + kSeparator + kIcon + "Clips",
          kIcon + "A" + kSeparator + kIcon + "Day2" + kSeparator + kIcon + "Clips"}},
        {{pathOn(a, QStringLiteral("Backup/Day1")), pathOn(b, QStringLiteral("Backup/Day1"))},
         {kIcon + "A" + kSeparator + kIcon + "Day1", kIcon + "B" + kSeparator + kIcon + "Day1"}},
        {{pathOn(a, QStringLiteral("Shoot/Day1/Clips"))}, {kIcon + "A" + kSeparator + kIcon + "Clips"}},
        // Paths that differ in their names only show no folder part.
        {{pathOn(a, QStringLiteral("Shoot/A001.mov"), false), pathOn(a, QStringLiteral("Shoot/A002.mov"), false)},
         {kIcon + "A" + kSeparator + kIcon + "A001.mov", kIcon + "A" + kSeparator + kIcon + "A002.mov"}},
    };
    for (const Case& c : cases) {
        // A new cache for each case keeps the cases independent of each other's icons.
        FakeIcons icons;
        const KUPathShortener shortener(c.paths, true, true, true);
        const QList<KPAttributedString> labels = KUPathLabels(shortener, icons).beautifiedPaths();
        // This must stop the test on a mismatch, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ(labels.size(), c.labels.size());
        for (qsizetype i = 0; i < labels.size(); ++i)
            EXPECT_EQ(labels[i].string(), c.labels[i]);
    }

    // Switches: the volume alone, the folder alone (which ends in the separator).
    const QList<KUPathRef> pair = cases[0].paths;
    FakeIcons icons;
    // With the folder and file switches off, no separator follows the volume name.
    EXPECT_EQ(KUPathLabels(KUPathShortener(pair, true, false, false), icons).beautifiedPaths()[0].string(), kIcon + "A");
    EXPECT_EQ(KUPathLabels(KUPathShortener(pair, false, true, false), icons).beautifiedPaths()[1].string(),
              kIcon + "Day2" + kSeparator);
}

TEST(KUPathLabels, IconsAreAttachmentsLookedUpOncePerVolumeAndFolder)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("A/Shoot/Day1/Clips"));
    const auto a = std::make_shared<KUVolumeInfo>(root.filePath(QStringLiteral("A")), QStringLiteral("A"));
    FakeIcons icons;
    const QList<KUPathRef> pair{pathOn(a, QStringLiteral("Shoot/Day1/Clips")),
                                pathOn(a, QStringLiteral("Shoot/Day2/Clips"))};
    const KPAttributedString label = KUPathLabels(KUPathShortener(pair, true, true, true), icons).beautifiedPaths()[0];
    int attachments = 0;
    // Walks the label character by character: attachment characters must carry image and offset,
    // and the others neither, while the font is the same throughout.
    for (qsizetype i = 0; i < label.length(); ++i) {
        const KPTextAttributes attributes = label.attributesAt(i);
        EXPECT_EQ(attributes.font, (KPTextFont{QString(), 13.0})) << i;
        if (label.string().at(i) == QChar(0xFFFC)) {
            ++attachments;
            const QImage icon = attributes.attachment.value<QImage>();
            EXPECT_EQ(icon.size(), QSize(16, 16));
            EXPECT_EQ(attributes.baselineOffset, -3.0);
            EXPECT_EQ(label.string().at(i + 1), QChar(0x00A0));
        } else {
            EXPECT_FALSE(attributes.baselineOffset) << i;
            EXPECT_FALSE(attributes.attachment.isValid()) << i;
        }
    }
    // One each for the volume A, the folder Day1 and the item Clips.
    EXPECT_EQ(attachments, 3);
    // The existing Day1 folder and its Clips have their own icons, the missing Day2 ones the
    // generic folder image: one volume, two folders, the generic image.
    const KPAttributedString second = KUPathLabels(KUPathShortener(pair, true, true, true), icons).beautifiedPaths()[1];
    // The attachment character stands two places before the name, with the no-break space between
    // them. In this label Day2 starts at 8, so its icon is at 6. The fill is uniform, so the
    // choice of pixel does not matter.
    EXPECT_EQ(second.attributesAt(second.string().indexOf(QStringLiteral("Day2")) - 2).attachment.value<QImage>().pixel(3, 3),
              QColor(Qt::yellow).rgb());
    EXPECT_EQ(icons.lookupCount(), 4);
    KUPathLabels(KUPathShortener(pair, true, true, true), icons);
    // Building the same labels again must be served wholly from the cache, so the count stays at
    // 4.
    EXPECT_EQ(icons.lookupCount(), 4);
}
