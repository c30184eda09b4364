/*
 * Checks that the colour space controller shares one object per space between threads, finds its
 * profiles from the library's place, picks up a profile file that appears late, and agrees with an
 * independent Rec. 709 profile; a last test covers KUColor's components. The lookup test needs a
 * program in another folder, so it copies this test program and starts the copy with an
 * environment variable that selects the child function. The missing-profile test works on a
 * controller with its own temporary folder and takes good profile data from the shared one.
 */
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/image/KPColorSpace.h"
#include "utilities/colour/KUColorSpaceController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(KUColorSpaceController, OneObjectPerSpaceAcrossThreads)
{
    // Eight threads with five spaces each. The vector has its full size beforehand and each thread
    // writes only its own slots, t * 5 to t * 5 + 4, so no lock is needed.
    std::vector<const KPColorSpace*> seen(8 * 5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &seen] {
            // Fetched inside the thread, so that a first use here is contended.
            auto& controller = KUColorSpaceController::sharedController();
            seen[t * 5 + 0] = controller.deviceColorSpace().get();
            seen[t * 5 + 1] = controller.rec709ColorSpace().get();
            seen[t * 5 + 2] = controller.rgbLinearColorSpace().get();
            seen[t * 5 + 3] = controller.proPhotoLinearColorSpace().get();
            seen[t * 5 + 4] = controller.genericRGBColorSpace().get();
        });
    // Joining makes the threads' writes visible before they are compared.
    for (auto& thread : threads)
        thread.join();
    for (int t = 1; t < 8; ++t)
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(seen[t * 5 + k], seen[k]);
    // Checked separately, because eight equal null pointers would pass the comparison above.
    for (int k = 0; k < 5; ++k)
        EXPECT_NE(seen[k], nullptr) << k;
    EXPECT_EQ(KUColorSpaceController::sharedRec709ColorSpace().get(), seen[1]);
    EXPECT_EQ(&KUColorSpaceController::sharedController(), &KUColorSpaceController::sharedController());
}

KORVANE_TEST_CHILD(colourSpacesOfTheLibrary)
{
    auto& controller = KUColorSpaceController::sharedController();
    // Prints 1 for each space that was found; the parent test looks for both.
    std::printf("rec709 %d proPhoto %d\n", controller.rec709ColorSpace() != nullptr,
                controller.proPhotoLinearColorSpace() != nullptr);
    return 0;
}

// A program outside bin/ (the tools lie in libexec/korvane/) finds the profiles beside the
// library it links, not beside itself.
TEST(KUColorSpaceController, ProfilesFoundFromTheLibraryForProgramsElsewhere)
{
    // Only the program is copied, so nothing beside it can supply the profiles.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("libexec/korvane"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/KorvaneUtilitiesTests");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVANE_TEST_CHILD"), QStringLiteral("colourSpacesOfTheLibrary"));
    // Removed so that a setting inherited from the test run cannot decide the result.
    environment.remove(QStringLiteral("KORVANE_RESOURCE_PATH"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {});
    // Also false when the copy could not be started at all.
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(child.readAll().contains("rec709 1 proPhoto 1"));
}

TEST(KUColorSpaceController, ProPhotoAbsentThenPresent)
{
    QTemporaryDir dir;
    auto appender = std::make_shared<KUUnitTestAppender>(3);
    KULogger::sharedLogger().subscribe(appender);
    auto controller = KUColorSpaceController::controllerWithResourceFolder(dir.path());
    // Asked twice while the file is missing, so that the log check below can show that repeats add
    // no line.
    EXPECT_EQ(controller->proPhotoLinearColorSpace(), nullptr);
    EXPECT_EQ(controller->proPhotoLinearColorSpace(), nullptr);
    QFile damaged(dir.filePath(QStringLiteral("ProPhoto.icc")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a profile");
    // Closing flushes the bytes to disk before the controller reads the file.
    damaged.close();
    EXPECT_EQ(controller->proPhotoLinearColorSpace(), nullptr);
    KULogger::sharedLogger().unsubscribe(appender);
    // Missing, then damaged: one error line until the profile is found, however often it is asked for.
    const QStringList lines = appender->receivedLogStatements();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.at(0).contains(QLatin1String("\"ProPhoto.icc\" is missing"))) << lines.at(0).toStdString();
    QFile::remove(damaged.fileName());
    // The shared controller's profile serves as valid file content, so the test needs no data of
    // its own.
    const auto shipped = KUColorSpaceController::sharedController().proPhotoLinearColorSpace();
    ASSERT_TRUE(shipped);
    QFile copy(dir.filePath(QStringLiteral("ProPhoto.icc")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(shipped->iccData());
    copy.close();
    const auto present = controller->proPhotoLinearColorSpace();
    ASSERT_TRUE(present);
    // Once found, the same object is answered again.
    EXPECT_EQ(controller->proPhotoLinearColorSpace(), present);
    double primaries[6];
    ASSERT_TRUE(present->primaries(primaries));
    // The primaries are x, y pairs in the order red, green, blue: index 0 is red x and index 3 is
    // green y.
    EXPECT_NEAR(primaries[0], 0.7347, 1e-3);
    EXPECT_NEAR(primaries[3], 0.8404, 1e-3);
}

TEST(KUColorSpaceController, Rec709PrimariesMatchColordsProfile)
{
    // The reference belongs to another package, so its absence skips the test and does not fail
    // it.
    QFile reference(QStringLiteral("/usr/share/color/icc/colord/Rec709.icc"));
    if (!reference.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "colord-data is not installed (no /usr/share/color/icc/colord/Rec709.icc)";
    const auto theirs = KPColorSpace::withICCData(reference.readAll());
    const auto ours = KUColorSpaceController::sharedController().rec709ColorSpace();
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(ours);
    double a[6], b[6];
    ASSERT_TRUE(theirs->primaries(a));
    ASSERT_TRUE(ours->primaries(b));
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-3) << i;
}

TEST(KUColor, ComponentsAsGiven)
{
    const KUColor colour = KUColor::colorWithRed(0.2, 0.4, 0.6);
    EXPECT_EQ(colour.alpha(), 1.0);
    EXPECT_EQ(colour.blue(), 0.6);
    // Components outside 0 to 1 are kept, not clamped.
    const KUColor outside(-1.5, 2.0, 7.0, 0.5);
    EXPECT_EQ(outside.red(), -1.5);
    EXPECT_EQ(outside.blue(), 7.0);
}

} // namespace
