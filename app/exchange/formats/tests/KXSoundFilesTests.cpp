// The clip's sound file among "<name>L#<nn>.wav" files: the order of the candidates, a shortened
// name at a higher number winning, short names, no folder and a folder ending in "/".
#include "app/exchange/formats/KXSoundFilesExtension.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "platform/core/KPUserDefaults.h"

#include <gtest/gtest.h>

namespace {

QString kxSoundFolderWith(const QStringList& names)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("sound"));
    for (const QString& name : names) {
        QFile file(folder + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
    }
    return folder;
}

TEST(KXSoundFiles, TriesTheCandidatesInOrder)
{
    EXPECT_EQ(KXSoundFiles::candidatePaths(QStringLiteral("/snd"), QStringLiteral("A001C003")).mid(0, 5),
              (QStringList{"/snd/A001C003L#10.wav", "/snd/A001C00L#10.wav", "/snd/A001C0L#10.wav", "/snd/A001CL#10.wav",
                           "/snd/A001C003L#09.wav"}));
    const QStringList single = KXSoundFiles::candidatePaths(QStringLiteral("/snd/"), QStringLiteral("A"));
    EXPECT_EQ(single.size(), 10);
    EXPECT_EQ(single.first(), QStringLiteral("/snd/AL#10.wav"));
    EXPECT_EQ(single.last(), QStringLiteral("/snd/AL#01.wav"));

    struct Case
    {
        QStringList files;
        QString clip;
        QString found;
    } cases[] = {
        {{"A001C003L#02.wav", "A001C003L#07.wav"}, "A001C003", "A001C003L#07.wav"},
        {{"A001C003L#09.wav", "A001C0L#10.wav"}, "A001C003", "A001C0L#10.wav"},
        {{"XL#03.wav"}, "X", "XL#03.wav"},
        {{"A001C003.wav"}, "A001C003", ""},
    };
    for (const Case& c : cases) {
        const QString folder = kxSoundFolderWith(c.files);
        const QString found = KXSoundFiles::soundFilePathInFolder(folder + QLatin1Char('/'), c.clip);
        EXPECT_EQ(found, c.found.isEmpty() ? QString() : folder + QLatin1Char('/') + c.found);
    }
}

TEST(KXSoundFiles, ReadsTheFolderOfTheClip)
{
    KXExchangeTestLibrary library;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const KXVideoClip& clip = *library.clips[0];
    defaults.removeObjectForKey(QStringLiteral("kxArchiveSoundFilePath"));
    EXPECT_TRUE(KXSoundFiles::soundFilePath(clip).isNull());
    const QString folder = kxSoundFolderWith({"A001C001L#01.wav"});
    defaults.setString(folder, QStringLiteral("kxArchiveSoundFilePath"));
    EXPECT_EQ(KXSoundFiles::soundFilePath(clip), folder + QStringLiteral("/A001C001L#01.wav"));
    EXPECT_EQ(KXSoundFiles::soundFilename(clip), QStringLiteral("A001C001L#01.wav"));
    defaults.removeObjectForKey(QStringLiteral("kxArchiveSoundFilePath"));
}

} // namespace
