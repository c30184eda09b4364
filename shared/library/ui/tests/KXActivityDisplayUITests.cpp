/*
 * Checks what activity jobs and tasks show in their cells: icons, destination lines, states and
 * work types. The tests set up objects in a KXActivityTestLibrary, read the display values through
 * their keys as a table would, and compare texts, attributes and rendered pixels. The fixture
 * makes the volume icon hook return a plain red icon, so a volume's icon can be told from folder
 * and file icons on whatever theme the test runs. Expected system icons are fetched at run time
 * for the same reason.
 */
#include "model/KXChecksumJob.h"
#include "model/KXCopyJob.h"
#include "model/KXCopyTask.h"
#include "model/KXDestinationPath.h"
#include "model/KXOffloadJob.h"
#include "model/KXRenderConfiguration.h"
#include "model/KXRenderJob.h"
#include "model/KXRenderPreset.h"
#include "model/KXVolume.h"
#include "model/ui/KXModelIcons.h"
#include "platform/core/KPAttributedString.h"
#include "shared/library/tests/KXActivityTestLibrary.h"
#include "shared/library/ui/KXActivityDisplayUI.h"
#include "ui/kit/KIContentCells.h"

#include <QFileIconProvider>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

QImage pixels(const QIcon& icon, int side)
{
    // Brought to one format because images of different formats compare unequal even when they
    // look the same.
    return icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The workspace's icon of a file type, the generic document icon where the theme has none.
QIcon workspaceIcon(const QString& fileType)
{
    const QIcon icon = XMThumbnail::workspaceFileIcon(fileType);
    // Lets the expected value follow the theme: where it has no icon for the type, the generic
    // document icon is expected.
    return icon.isNull() ? QFileIconProvider().icon(QFileIconProvider::File) : icon;
}

QIcon redIcon()
{
    // Larger than the 32 and 16 pixels the tests ask for, as QIcon scales pixmaps down but not up.
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

class KXActivityDisplayUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook is global, so TearDown() clears it; otherwise the red icon would carry over
        // into later tests.
        XMThumbnail::setVolumeIconHook([](const KXVolumeRef&) { return redIcon(); });
    }
    void TearDown() override { XMThumbnail::setVolumeIconHook({}); }
    KXActivityTestLibrary library;
};

TEST_F(KXActivityDisplayUITest, WholeVolumesShowTheVolumesIconFoldersTheStandardFolderImage)
{
    const KXVolumeRef card = library.volume(QStringLiteral("A003"));
    const QImage volumeImage = pixels(redIcon(), 32);
    const QImage folderImage = pixels(QFileIconProvider().icon(QFileIconProvider::Folder), 32);
    struct Case
    {
        const char* entity;
        const char* relativePath;
        bool volumeIcon;
    };
    // An empty relative path stands for the whole volume and expects the red icon, while
    // "DCIM/100" is a folder on it and expects the folder image. The checksum job shows that the
    // rule is not limited to offload jobs.
    for (const Case& c : {Case{"OffloadJob", "", true}, Case{"OffloadJob", "DCIM/100", false}, Case{"ChecksumJob", "", true}}) {
        // The loop runs the same checks for each case, so the trace tells which one failed.
        SCOPED_TRACE(std::string(c.entity) + " of '" + c.relativePath + "'");
        const KXActivityJobRef job = library.job(QLatin1String(c.entity), KXWorkState::startedWorkState(), 0, -1);
        job->setValueForKey(kpObjectValue(library.destination(card, QLatin1String(c.relativePath))),
                            QStringLiteral("sourcePath"));
        const QIcon icon = job->valueForKey(QStringLiteral("sourceIcon")).value<QIcon>();
        EXPECT_EQ(pixels(icon, 32), c.volumeIcon ? volumeImage : folderImage);
        const auto source = job->valueForKey(QStringLiteral("beautifiedSource")).value<KIImageAndTextCellContent>();
        EXPECT_EQ(source.availableSizeForImage, QSizeF(32, 32));
        EXPECT_EQ(source.text, QLatin1String(c.entity));
    }
}

TEST_F(KXActivityDisplayUITest, TaskIconsAreTheWorkspacesIconsOfTheirExtensionAt16Points)
{
    const KXActivityTaskRef task =
        library.copyTask(library.job(QStringLiteral("CopyJob"), KXWorkState::startedWorkState(), 0, -1), 1,
                         KXWorkState::startedWorkState(), 0.5);
    // A name without an extension must give the same icon as an extension nobody knows.
    task->setName(QStringLiteral("README"));
    const QIcon icon = task->valueForKey(QStringLiteral("sourceIcon")).value<QIcon>();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes().value(0), QSize(16, 16));
    EXPECT_EQ(pixels(icon, 16), pixels(workspaceIcon(QStringLiteral("anUnknownExtension")), 16));
    // The same task is renamed, so this also fails if the icon of the first name were kept.
    task->setName(QStringLiteral("A001.mov"));
    EXPECT_EQ(pixels(task->valueForKey(QStringLiteral("sourceIcon")).value<QIcon>(), 16),
              pixels(workspaceIcon(QStringLiteral("mov")), 16));
}

TEST_F(KXActivityDisplayUITest, DestinationLinesTruncateAtTheTail)
{
    const KXVolumeRef shuttleA = library.volume(QStringLiteral("Shuttle A"));
    const KXVolumeRef shuttleB = library.volume(QStringLiteral("Shuttle B"));
    const auto job =
        std::dynamic_pointer_cast<KXCopyJob>(library.job(QStringLiteral("CopyJob"), KXWorkState::startedWorkState(), 0, -1));
    // Two destinations lie on Shuttle A, one on Shuttle B and one has no volume. The first three
    // are expected to show only their volume's label, so "Shuttle A" comes twice, and the last one
    // its path.
    job->addDestinationPathsObject(library.destination(shuttleA, QStringLiteral("Day 1/")));
    job->addDestinationPathsObject(library.destination(shuttleA, QStringLiteral("Backup/")));
    job->addDestinationPathsObject(library.destination(shuttleB, QStringLiteral("Day 1/")));
    job->addDestinationPathsObject(library.destination(nullptr, QStringLiteral("Gone/Day 1/")));
    const auto lines =
        job->valueForKey(QStringLiteral("beautifiedDestinations")).value<KIMultipleAttributedStringCellContent>();
    QStringList texts;
    for (const KPAttributedString& line : lines.attributedStrings) {
        texts.append(line.string());
        for (const KPAttributedString::Run& run : line.runs()) {
            // Every run is checked, the icon's as well as the text's, since a run without the
            // style would escape the truncation. The assertion stops the test before a null style
            // is read.
            ASSERT_TRUE(run.attributes.paragraphStyle);
            EXPECT_EQ(run.attributes.paragraphStyle->lineBreakMode, KPParagraphStyle::LineBreakMode::TruncatingTail);
        }
    }
    // Sorted so that the comparison does not depend on the order in which the job returns its
    // destinations.
    texts.sort();
    // An attachment takes up one object replacement character in the string, and a no-break space
    // ties it to the text.
    const QString icon = QString(QChar(0xFFFC)) + QChar(0x00A0);
    EXPECT_EQ(texts, (QStringList{"Gone/Day 1/", icon + "Shuttle A", icon + "Shuttle A", icon + "Shuttle B"}));
    // The volume's icon, not the workspace's, heads its lines.
    const KPAttributedString& first = lines.attributedStrings.first();
    // Takes the first line in the job's own order, not the sorted one, and expects a line with a
    // volume there, whose first run carries the icon.
    EXPECT_EQ(first.runs().first().attributes.attachment.value<QImage>().convertToFormat(QImage::Format_ARGB32),
              pixels(redIcon(), 16));
    const KPAttributedString all = job->valueForKey(QStringLiteral("beatifiedDestinationsString")).value<KPAttributedString>();
    // Four lines and four line breaks: the last line ends with one too.
    EXPECT_EQ(all.string().count(QLatin1Char('\n')), 4);
    EXPECT_TRUE(all.string().endsWith(QLatin1Char('\n')));

    // A copy task's lines are its renamed files after their icons.
    const auto task = std::dynamic_pointer_cast<KXCopyTask>(library.copyTask(job, 1, KXWorkState::startedWorkState(), 0.1));
    // Added with X_A001.mov first, yet A001.mov is expected on top, so the order does not come
    // from adding. The texts are file names, without volume or folder.
    task->addResolvedDestinationPathsObject(library.destination(shuttleA, QStringLiteral("Day 1/X_A001.mov")));
    task->addResolvedDestinationPathsObject(library.destination(shuttleB, QStringLiteral("Day 1/A001.mov")));
    const auto taskLines =
        task->valueForKey(QStringLiteral("beautifiedDestinations")).value<KIMultipleAttributedStringCellContent>();
    ASSERT_EQ(taskLines.attributedStrings.size(), 2);
    EXPECT_EQ(taskLines.attributedStrings[0].string(), icon + "A001.mov");
    EXPECT_EQ(taskLines.attributedStrings[1].string(), icon + "X_A001.mov");
    // With this single destination left the key must give an invalid value, not an empty list.
    task->setResolvedDestinationPaths({library.destination(shuttleA, QStringLiteral("Day 1/A001.mov"))});
    EXPECT_FALSE(task->valueForKey(QStringLiteral("beautifiedDestinations")).isValid());
}

TEST_F(KXActivityDisplayUITest, RenderJobsShowOnePresetLinePerConfigurationOldestFirst)
{
    const auto job = std::dynamic_pointer_cast<KXRenderJob>(
        library.job(QStringLiteral("RenderJob"), KXWorkState::startedWorkState(), 0, -1));
    const KXRenderConfigurationRef newer = library.configuration(false, QStringLiteral("H.264"));
    // Five seconds later than the other, and handed over first below, so the expected order can
    // only come from the creation dates.
    newer->setCreationDate(KXActivityTestLibrary::kStart.addSecs(5));
    const KXRenderConfigurationRef older = library.configuration(true, QStringLiteral("ProRes"));
    older->setCreationDate(KXActivityTestLibrary::kStart);
    job->setRenderConfigurations({newer, older});
    const auto lines =
        job->valueForKey(QStringLiteral("beautifiedDestinations")).value<KIMultipleAttributedStringCellContent>();
    ASSERT_EQ(lines.attributedStrings.size(), 2);
    const QString icon = QString(QChar(0xFFFC)) + QChar(0x00A0);
    EXPECT_EQ(lines.attributedStrings[0].string(), icon + "ProRes");
    EXPECT_EQ(lines.attributedStrings[1].string(), icon + "H.264");

    const KPAttributedString preset = KXActivityDisplayUI::attributedStringFromRenderPreset(*older->renderPreset());
    const KPTextAttributes attachment = preset.attributesAt(0);
    EXPECT_EQ(attachment.baselineOffset, -3.0);
    EXPECT_EQ(attachment.attachment.value<QImage>().size(), QSize(16, 16));
    // Index 0 is the icon and 3 lies inside the name, after the icon and the no-break space at 1,
    // so both parts are covered by the one font.
    for (qsizetype index : {qsizetype(0), qsizetype(3)})
        EXPECT_EQ(preset.attributesAt(index).font, (KPTextFont{QString(), 13.0})) << index;
    // The builder itself sets no paragraph style, so a caller that wants truncation has to add it.
    EXPECT_FALSE(preset.attributesAt(0).paragraphStyle);
}

TEST_F(KXActivityDisplayUITest, StatesWorkTypesAndTheirImages)
{
    // "tb_copy" comes with and without its ending because both forms must find an image. The name
    // is printed with a failure.
    for (const char* name : {"tb_copy.png", "tb_copy", "job_offload", "job_transcode", "file_import_ok",
                             "activityfinished_tiny", "activityfailed_tiny", "activityrunning_tiny", "activityrestart_tiny"})
        EXPECT_FALSE(KXActivityDisplayUI::imageNamed(QLatin1String(name)).isNull()) << name;

    const KXActivityJobRef job = library.job(QStringLiteral("CopyJob"), KXWorkState::finishedSuccessfullyWorkState(), 0, 9);
    const auto state = job->valueForKey(QStringLiteral("beautifiedState")).value<KIImageAndTextCellContent>();
    EXPECT_EQ(state.text, QStringLiteral("Complete"));
    EXPECT_EQ(pixels(state.image, 16), pixels(KXActivityDisplayUI::imageNamed(QStringLiteral("activityfinished_tiny")), 16));
    const auto work = job->valueForKey(QStringLiteral("workType")).value<KIImageAndTextCellContent>();
    EXPECT_EQ(work.text, QStringLiteral("Copy"));
    EXPECT_FALSE(work.image.isNull());
    EXPECT_FALSE(job->valueForKey(QStringLiteral("activityIcon")).value<QIcon>().isNull());
    // A scheduled job has no state to show, so the value is invalid and not a cell with an empty
    // text.
    EXPECT_FALSE(library.job(QStringLiteral("CopyJob"), KXWorkState::scheduledWorkState(), -1, -1)
                     ->valueForKey(QStringLiteral("beautifiedState"))
                     .isValid());

    const KXActivityTaskRef task = library.task(QStringLiteral("VerifyTask"), job, KXWorkState::startedWorkState(), 0.2);
    // The work type of a verify task follows its status: "verify" gives an image with an empty
    // text, and clearing the status below takes the whole value away.
    task->setStatus(QStringLiteral("verify"));
    const auto taskWork = task->valueForKey(QStringLiteral("workType")).value<KIImageAndTextCellContent>();
    EXPECT_EQ(taskWork.text, QStringLiteral(""));
    EXPECT_EQ(pixels(taskWork.image, 16), pixels(KXActivityDisplayUI::imageNamed(QStringLiteral("file_import_ok")), 16));
    task->setStatus(QString());
    EXPECT_FALSE(task->valueForKey(QStringLiteral("workType")).isValid());
}

} // namespace
