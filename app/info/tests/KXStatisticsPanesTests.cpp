/*
 * Checks the statistics panes against rows made up in the test and against a small library, and
 * the project settings pane with its logo file and text fields. Most statistics tests replace the
 * pane's source of figures, build the view, refresh it and compare counts, field texts and bar
 * widths. The last one leaves the source alone and lets the shared report session count real
 * clips. The logo tests work on real files and compare them byte by byte. The presenter and the
 * report session are shared by the process, so the tests that use them put them back at the end.
 */
#include "app/info/KXBackupStatisticsViewController.h"
#include "app/info/KXBarView.h"
#include "app/info/KXGeneralStatisticsViewController.h"
#include "app/info/KXLabelStatisticsViewController.h"
#include "app/info/KXProjectSettingsViewController.h"
#include "app/info/KXRatingStatisticsViewController.h"

#include "app/shell/KXImageView.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "model/ui/XMImageFactory.h"
#include "platform/ui/KPPresenter.h"
#include "reports/session/KXReportSession.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A statistics row as the reports give it.
QVariantMap kxStatsRow(const QString& name, qint64 count, double share, const QString& size = {}, const QString& duration = {})
{
    // The share is a fraction although its key says percentage: 0.4 stands for 40 percent and
    // becomes a bar of 0.4 of the width.
    return {{QStringLiteral("name"), name},
            {QStringLiteral("count"), count},
            {QStringLiteral("percentage"), share},
            {QStringLiteral("size"), size},
            {QStringLiteral("duration"), duration}};
}

// Hands the pane a block of the given rows under the key, nothing under other keys.
void kxGiveStatistics(KXStatisticsViewController& pane, const QString& key, const QVariantList& rows)
{
    // The key and the rows are captured by value, because the pane keeps the source and asks it
    // again after this helper has returned.
    pane.setStatisticsSource([key, rows](const KXFolderRef&, const QString& asked) {
        return asked == key ? QVariantMap{{QStringLiteral("name"), key}, {QStringLiteral("stat"), rows}} : QVariantMap();
    });
    // The view is built first, so that the refresh has fields and bars to fill.
    pane.view();
    pane.updateView();
}

// A small PNG of one colour in the folder; its path.
QString kxStatsImageFile(const QTemporaryDir& dir, const QString& name, const QColor& colour)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath(name);
    // An ASSERT would need a function that returns nothing, so a failed save is only recorded
    // here.
    EXPECT_TRUE(picture.save(path));
    return path;
}

// The widths of a bar view's bars as fractions of its width.
QList<double> kxBarWidths(const KXBarView* bars)
{
    QList<double> widths;
    // The third constraint of a bar is the one for its width, and its scale is the fraction. This
    // depends on the order in which the bar view adds its constraints.
    for (const KPLayer::Ref& bar : bars->barLayers())
        widths.append(bar->constraints().at(2).scale);
    return widths;
}

} // namespace

TEST(KXStatisticsPanes, GeneralFiguresWithoutTheirRowsStayEmpty)
{
    KXGeneralStatisticsViewController pane;
    kxGiveStatistics(pane, QStringLiteral("statistics"),
                     {kxStatsRow(QStringLiteral("All Files"), 10, 1.0, QStringLiteral("2.0 GB")),
                      kxStatsRow(QStringLiteral("Clips"), 3, 0.1, QStringLiteral("1 KB"), QStringLiteral("00:00:09")),
                      kxStatsRow(QStringLiteral("Clips"), 4, 0.4, QStringLiteral("1.5 GB"), QStringLiteral("00:01:00")),
                      kxStatsRow(QStringLiteral("Other"), 9, 0.9)});
    // The later of two rows of a name wins; unknown names are ignored.
    EXPECT_EQ(pane.countOfClips(), QVariant(qint64(4)));
    EXPECT_EQ(pane.clipsSizeString(), QStringLiteral("1.5 GB"));
    EXPECT_EQ(pane.clipsDurationString(), QStringLiteral("00:01:00"));
    EXPECT_EQ(pane.countOfAllOwners(), QVariant(qint64(10)));
    EXPECT_EQ(pane.figureFieldText(QStringLiteral("countOfClips")), QStringLiteral("4"));
    // A figure without a row is null and not 0, so its field stays empty and does not claim that
    // nothing was counted.
    for (const QVariant& count :
         {pane.countOfFlaggedClips(), pane.countOfDocuments(), pane.countOfSidecars(), pane.countOfGradedClips()})
        EXPECT_TRUE(count.isNull());
    EXPECT_TRUE(pane.flaggedClipsSizeString().isEmpty());
    EXPECT_TRUE(pane.figureFieldText(QStringLiteral("countOfDocuments")).isEmpty());
    // Bars: all files, clips, sidecars, documents, flagged, and the sixth always 0.
    ASSERT_NE(pane.barView(), nullptr);
    // The widths pass through a float. 0.4 has no exact binary form, so the expected value is
    // rounded the same way; values such as 0.5 or 0.25 need no such step.
    EXPECT_EQ(kxBarWidths(pane.barView()), (QList<double>{1.0, double(float(0.4)), 0, 0, 0, 0}));

    // A refresh starts from empty figures.
    kxGiveStatistics(pane, QStringLiteral("statistics"), {});
    EXPECT_TRUE(pane.countOfClips().isNull());
    EXPECT_TRUE(pane.figureFieldText(QStringLiteral("clipsSizeString")).isEmpty());
    EXPECT_EQ(kxBarWidths(pane.barView()), QList<double>(6, 0.0));
}

TEST(KXStatisticsPanes, LabelRatingAndBackupCountsAndBarOrder)
{
    KXLabelStatisticsViewController labels;
    kxGiveStatistics(labels, QStringLiteral("labelStats"),
                     {kxStatsRow(QStringLiteral("2"), 5, 0.5), kxStatsRow(QStringLiteral("7"), 2, 0.2)});
    // The row's name is the label's number. Labels without a row count as 0, unlike the null of
    // the general figures.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(labels.countOfLabel(i), i == 2 ? 5 : i == 7 ? 2 : 0) << i;
    // Label 2 is the third bar on the left and label 7 the last on the right, as four labels in
    // order on each side give it.
    EXPECT_EQ(kxBarWidths(labels.leftBarView()), (QList<double>{0, 0, 0.5, 0}));
    EXPECT_EQ(kxBarWidths(labels.rightBarView()), (QList<double>{0, 0, 0, double(float(0.2))}));
    EXPECT_EQ(labels.figureFieldText(QStringLiteral("countOfLabel2")), QStringLiteral("5"));
    EXPECT_EQ(labels.figureFieldText(QStringLiteral("countOfLabel3")), QStringLiteral("0"));
    EXPECT_EQ(labels.leftBarView()->colors().size(), 4);

    KXRatingStatisticsViewController ratings;
    kxGiveStatistics(ratings, QStringLiteral("ratingStats"),
                     {kxStatsRow(QStringLiteral("5"), 1, 0.5), kxStatsRow(QStringLiteral("0"), 1, 0.5)});
    EXPECT_EQ(ratings.countOfStarRating(5), 1);
    EXPECT_EQ(ratings.countOfStarRating(3), 0);
    // From five stars down to none.
    EXPECT_EQ(kxBarWidths(ratings.barView()), (QList<double>{0.5, 0, 0, 0, 0, 0.5}));

    KXBackupStatisticsViewController backups;
    // The row named 3 has the largest figures on purpose: if it were taken for 3+, both the count
    // of 2 and the bar of 0.125 below would be wrong.
    kxGiveStatistics(backups, QStringLiteral("backupStats"),
                     {kxStatsRow(QStringLiteral("1"), 4, 0.25), kxStatsRow(QStringLiteral("3"), 8, 0.5),
                      kxStatsRow(QStringLiteral("3+"), 2, 0.125)});
    EXPECT_EQ(backups.countOfOneBackup(), 4);
    EXPECT_EQ(backups.countOfManyBackups(), 2); // "3" is not "3+"
    EXPECT_EQ(backups.countOfNoBackup() + backups.countOfTwoBackups(), 0);
    EXPECT_EQ(kxBarWidths(backups.backupBarView()), (QList<double>{0.125, 0, 0.25, 0}));
}

TEST(KXStatisticsPanes, LogoIsReplacedOnlyByACompleteImage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the path is made up here; neither the file nor its folder exists yet.
    const QString logo = dir.filePath(QStringLiteral("logos/logo.png"));
    const auto image = [&dir](const QString& name, const QColor& colour) { return kxStatsImageFile(dir, name, colour); };
    const auto contents = [](const QString& path) {
        QFile file(path);
        // A file that cannot be opened gives empty bytes, which never equal those of a saved
        // picture.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The logos folder is made when missing.
    const QString red = image(QStringLiteral("red.png"), Qt::red);
    ASSERT_TRUE(KXProjectSettingsViewController::replaceLogoFile(red, logo));
    // Equal bytes show that the file is copied as it is and not decoded and saved again.
    EXPECT_EQ(contents(logo), contents(red));
    const QString blue = image(QStringLiteral("blue.png"), Qt::blue);
    ASSERT_TRUE(KXProjectSettingsViewController::replaceLogoFile(blue, logo));
    EXPECT_EQ(contents(logo), contents(blue));

    // A text file is refused, and a read-only logos folder keeps the old logo.
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    QString error;
    EXPECT_FALSE(KXProjectSettingsViewController::replaceLogoFile(text.fileName(), logo, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(logo), contents(blue));
    // Without write permission on the folder no new file can be made in it, so the replacement
    // must fail before the old logo is touched.
    QFile::setPermissions(dir.filePath(QStringLiteral("logos")), QFile::ReadOwner | QFile::ExeOwner);
    // Some users may write in spite of the permissions, so a trial file finds out whether the
    // folder is really closed to this one.
    if (QFile probe(dir.filePath(QStringLiteral("logos/probe"))); !probe.open(QIODevice::WriteOnly)) {
        EXPECT_FALSE(KXProjectSettingsViewController::replaceLogoFile(red, logo));
        EXPECT_EQ(contents(logo), contents(blue));
    } // else running as a user that writes anywhere: nothing to show
    // Write permission must come back, or neither the deletion below nor the removal of the
    // temporary folder could work.
    QFile::setPermissions(dir.filePath(QStringLiteral("logos")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Delete removes the logo.
    EXPECT_TRUE(KXProjectSettingsViewController::replaceLogoFile(QString(), logo));
    EXPECT_FALSE(QFile::exists(logo));
}

namespace {
QByteArray kxFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(KXStatisticsPanes, ProjectSettingsLogoAndProductionFields)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    const KXFolderRef project = XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("Feature"));
    const KXProductionInfoRef info = project->projectInfo()->productionInfo();
    info->setDirector(QStringLiteral("A. Director"));
    KXProjectSettingsViewController pane;
    // The folder is set before the refresh, because the fields and the logo are filled from its
    // production info.
    pane.setCurrentFolder(project);
    pane.view();
    pane.updateView();
    KXImageView* well = pane.logoImageView();
    ASSERT_NE(well, nullptr);
    EXPECT_FALSE(well->hasImage());
    EXPECT_EQ(pane.productionField(QStringLiteral("director"))->text(), QStringLiteral("A. Director"));

    QTemporaryDir dir;
    const auto image = [&dir](const QString& name, const QColor& colour) { return kxStatsImageFile(dir, name, colour); };
    const QString logo = info->logoPath();
    // The logo's path comes from the production info and not from the temporary folder, so a file
    // left there by an earlier run is removed first.
    QFile::remove(logo);
    KXAlertsScope alerts;
    auto presenterOwner = std::make_unique<KPScriptedPresenter>();
    // The presenter is moved away by install(), so a plain pointer is kept for setting answers and
    // asking about them.
    KPScriptedPresenter* presenter = presenterOwner.get();
    KPPresenter::install(std::move(presenterOwner));

    // A dropped image becomes the logo file and is shown by the next refresh.
    const QString red = image(QStringLiteral("red.png"), Qt::red);
    // Setting the path on the image view stands in for dropping a file on it and runs the pane's
    // own handling.
    well->setImageFilePath(red);
    EXPECT_EQ(kxFileBytes(logo), kxFileBytes(red));
    pane.updateView();
    EXPECT_TRUE(well->hasImage());
    EXPECT_EQ(well->image().pixelColor(0, 0), QColor(Qt::red));

    // A text file is refused with a beep; the logo stays.
    QFile text(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    well->setImageFilePath(text.fileName());
    EXPECT_EQ(kxFileBytes(logo), kxFileBytes(red));
    ASSERT_EQ(alerts.alerts->calls.size(), 1);
    EXPECT_EQ(alerts.alerts->calls.first().kind, QStringLiteral("beep"));
    EXPECT_TRUE(well->hasImage());

    // A failed copy keeps the old logo and tells the operator: a folder stands where the copy
    // would be written (read-only folders do not stop every user).
    const QString blocked = logo + QStringLiteral(".new");
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inside")));
    // The answer is set before the drop, since the alert comes up while the path is being set.
    presenter->answerAlert(QStringLiteral("The logo could not be changed."), KPAlertFirstButtonReturn);
    well->setImageFilePath(image(QStringLiteral("blue.png"), Qt::blue));
    EXPECT_EQ(kxFileBytes(logo), kxFileBytes(red));
    // No answer left over means that the alert with exactly this text was shown.
    EXPECT_FALSE(presenter->hasUnusedAnswers());
    EXPECT_EQ(well->image().pixelColor(0, 0), QColor(Qt::red));
    QDir(blocked).removeRecursively();

    // Delete removes the file and the registered image.
    well->setImageFilePath(QString());
    EXPECT_FALSE(QFile::exists(logo));
    EXPECT_FALSE(XMImageFactory::isImageRegistered(info->posterFilename()));
    pane.updateView();
    EXPECT_FALSE(well->hasImage());
    // Removes the scripted presenter from the process so that later tests do not meet it.
    KPPresenter::install(nullptr);

    // Typing into a field and leaving it is one transaction.
    QLineEdit* location = pane.productionField(QStringLiteral("location"));
    location->setFocus();
    QTest::keyClicks(location, QStringLiteral("Oslo"));
    // Four typed letters open a single transaction, the one the pane keeps for text editing.
    // Return ends it, clears the pane's pointer and leaves the text in the production info.
    ASSERT_EQ(c->transactions().size(), 1);
    EXPECT_EQ(c->transactions().first(), pane.textEditingTransaction());
    QTest::keyClick(location, Qt::Key_Return);
    EXPECT_TRUE(c->transactions().isEmpty());
    EXPECT_EQ(pane.textEditingTransaction(), nullptr);
    EXPECT_EQ(info->location(), QStringLiteral("Oslo"));
}

TEST(KXStatisticsPanes, FiguresOfALibraryFolderFromTheReports)
{
    KXLibraryFixture library;
    KDManagedObjectContext* c = library.context.get();
    const KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(
        c, XMManagedObjectContext::insertNewProjectWithName(c, QStringLiteral("P")), QStringLiteral("Bin"));
    // Four clips, all rated 5: the first is flagged, three have label 2 and the last has label 7.
    // The figures expected below follow from these.
    for (int i = 0; i < 4; ++i) {
        auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
        info->setFlag(i == 0);
        info->setLabel(i < 3 ? 2 : 7);
        info->setRating(5);
        clip->setUserInfo(info);
        // The version puts the clip into the bin, which is the folder the panes are asked about.
        XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo());
    }
    KXReportSession::sharedSession().setShowResiduals(false);
    // The session is shared by the process, so results from an earlier library are dropped before
    // the panes ask for theirs.
    KXReportSession::sharedSession().reset();
    KXGeneralStatisticsViewController general;
    KXLabelStatisticsViewController labels;
    KXRatingStatisticsViewController ratings;
    for (KXStatisticsViewController* pane : QList<KXStatisticsViewController*>{&general, &labels, &ratings}) {
        pane->setCurrentFolder(bin);
        pane->view();
        pane->updateView();
    }
    EXPECT_EQ(general.countOfClips().toLongLong(), 4);
    EXPECT_EQ(general.countOfFlaggedClips().toLongLong(), 1);
    EXPECT_EQ(labels.countOfLabel(2), 3);
    EXPECT_EQ(labels.countOfLabel(7), 1);
    // Three of four clips have label 2, which gives 0.75; that value is exact as a float and needs
    // no rounding.
    EXPECT_EQ(kxBarWidths(labels.leftBarView()).at(2), 0.75);
    EXPECT_EQ(kxBarWidths(ratings.barView()).first(), 1.0);
    // Leaves no results of this library behind in the shared session.
    KXReportSession::sharedSession().reset();
}
