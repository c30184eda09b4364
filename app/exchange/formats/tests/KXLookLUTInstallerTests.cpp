// Look LUT archives made with python's zipfile, good and hostile: what lands in the LUT folder,
// what never lands anywhere, and that no archive or temporary file stays behind.
#include "app/exchange/formats/KXLookLUTInstaller.h"
#include "app/exchange/formats/tests/KXLookLUTTestZips.h"

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty. The callers compare with real content, so a missing
// LUT still fails them.
QByteArray kxRead(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The readme is passed over, and "./sub/look.cube" is taken although it lies in a subfolder. The
// later "b.cube" is ignored.
TEST(KXLookLUTInstaller, InstallsTheFirstCubeEntryAndRemovesTheArchive)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("luts"));
    const QString archive = folder + QStringLiteral("/My_Look.cube.zip");
    ASSERT_EQ(kxMakeLUTZip(archive, QStringLiteral("[('readme.txt', 'x'), ('./sub/look.cube', 'CUBE'), ('b.cube', 'y')]")),
              QString());
    QString failure;
    EXPECT_EQ(KXLookLUTInstaller::installLUTFromArchive(archive, folder + QStringLiteral("/My_Look.cube"), false, &failure),
              KXLookLUTInstaller::Outcome::Installed)
        << failure.toStdString();
    // One file is left: the archive is gone, and the LUT has the name that was asked for, directly
    // in the folder, without the entry's own name or subfolder.
    EXPECT_EQ(kxFilesBelow(folder), QStringList{QStringLiteral("My_Look.cube")});
    EXPECT_TRUE(kxRead(folder + QStringLiteral("/My_Look.cube")).startsWith("TITLE \"look\"\nLUT_3D_SIZE 33\n"));
}

TEST(KXLookLUTInstaller, AnExistingLUTIsReplacedOnlyWhenAsked)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("luts"));
    const QString lut = folder + QStringLiteral("/Day.cube");
    const QString archive = folder + QStringLiteral("/Day.cube.zip");
    {
        QFile old(lut);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ASSERT_EQ(kxMakeLUTZip(archive, QStringLiteral("[('Day.cube', 'CUBE')]")), QString());
    // Without permission to replace, the old LUT stays, yet the archive is removed all the same.
    // The null shows that the failure text is optional.
    EXPECT_EQ(KXLookLUTInstaller::installLUTFromArchive(archive, lut, false, nullptr),
              KXLookLUTInstaller::Outcome::KeptExisting);
    EXPECT_EQ(kxRead(lut), QByteArray("old"));
    EXPECT_EQ(kxFilesBelow(folder), QStringList{QStringLiteral("Day.cube")});

    // The archive has to be made again because the first call deleted it.
    ASSERT_EQ(kxMakeLUTZip(archive, QStringLiteral("[('Day.cube', 'CUBE')]")), QString());
    EXPECT_EQ(KXLookLUTInstaller::installLUTFromArchive(archive, lut, true, nullptr), KXLookLUTInstaller::Outcome::Installed);
    EXPECT_TRUE(kxRead(lut).startsWith("TITLE"));
    EXPECT_EQ(kxFilesBelow(folder), QStringList{QStringLiteral("Day.cube")});
}

// Replacing is allowed in every case, so a refusal can only come from the archive itself.
TEST(KXLookLUTInstaller, HostileArchivesInstallNothingAnywhere)
{
    struct Case
    {
        const char* what;
        const char* spec;
    };
    const Case cases[] = {
        {"parent folders", "[('../../evil.cube', 'CUBE')]"},
        {"an absolute name", "[('/tmp/evil.cube', 'CUBE')]"},
        {"a symbolic link", "[('evil.cube', 'CUBE', 'link')]"},
        {"an empty archive", "[]"},
        {"a 100 MiB entry", "[('evil.cube', '', 'big')]"},
        {"a LUT that does not read", "[('evil.cube', 'BROKEN')]"},
        {"an error page", "HTML"},
    };
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("hostile"));
    for (const Case& c : cases) {
        // Two levels below the root, so that "../../evil.cube" would land in the root itself,
        // where the listing at the end of the loop would find it.
        const QString folder = root + QStringLiteral("/LUTs/deeper");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString archive = folder + QStringLiteral("/Evil.cube.zip");
        ASSERT_EQ(kxMakeLUTZip(archive, QString::fromLatin1(c.spec)), QString()) << c.what;
        QString failure;
        EXPECT_EQ(KXLookLUTInstaller::installLUTFromArchive(archive, folder + QStringLiteral("/Evil.cube"), true, &failure),
                  KXLookLUTInstaller::Outcome::Failed)
            << c.what;
        EXPECT_TRUE(failure.startsWith(QStringLiteral("Evil.cube.zip: "))) << c.what << ": " << failure.toStdString();
        // The archive lay below the root as well, so an empty list also proves that a failed
        // install deletes it.
        EXPECT_EQ(kxFilesBelow(root), QStringList()) << c.what;
    }
    // The absolute name points outside the root, where the listing does not reach, so it is looked
    // for separately.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.cube")));
}

// Accepted names are relative, have no ".." step and end in ".cube" in upper or lower case.
// "x/../a.cube" is refused although it would resolve inside the folder. A trailing slash marks a
// folder in a zip, and a backslash separates folders on some systems.
TEST(KXLookLUTInstaller, EntryNames)
{
    const std::pair<const char*, bool> names[] = {
        {"a.cube", true},       {"./a.cube", true}, {"x/y/a.CUBE", true}, {"a.cube/", false},       {"../a.cube", false},
        {"x/../a.cube", false}, {"/a.cube", false}, {"a.3dl", false},     {"a\\..\\b.cube", false}, {"", false}};
    for (const auto& [name, accepted] : names)
        EXPECT_EQ(KXLookLUTInstaller::isAcceptableEntryName(QString::fromLatin1(name)), accepted) << name;
}
