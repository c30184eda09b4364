/*
 * Compares the wildcards that the application registers with a written-out list. The registration
 * runs in a child process, which prints the registry as text; the test starts that child by name,
 * splits its output into lines and compares them in order. The separate process keeps the
 * application's wildcards and the test categories out of each other's registry.
 */
#include "wildcards/KXWildcardProvider.h"
#include "wildcards/KXWildcardRegistry.h"

#include "platform/core/tests/main/KorvaneTestChild.h"

#include <QTextStream>
#include <cstdio>

#include <gtest/gtest.h>

// Registers the application's wildcards in a fresh process (the test program's own registry holds
// the test categories) and prints, one line per category in registry order, its name and its
// wildcards as "key=keyPath:type", then the number of keys the registry answers.
KORVANE_TEST_CHILD(kxWildcardProviderRegistrationChild)
{
    KXWildcardProvider::registerWildcards();
    // If the second call registered anything again, the categories would be printed twice and the
    // line comparison would fail.
    KXWildcardProvider::registerWildcards(); // once per process
    const KXWildcardRegistry& registry = KXWildcardRegistry::sharedProvider();
    QString text;
    QTextStream out(&text);
    // Walks the category lists, which keep their order, and not the key map, whose order is
    // undefined; from the map just the size is printed.
    for (const KXWildcardCategoryRef& category : registry.allWildcardCategories()) {
        out << category->name() << ':';
        for (const KXWildcardRef& wildcard : category->wildcards())
            out << ' ' << wildcard->key() << '=' << wildcard->keyPath() << ':' << wildcard->type();
        out << '\n';
    }
    out << registry.wildcards().size() << " keys\n";
    // The stream writes into the string through a buffer, so it is flushed before the string is
    // read.
    out.flush();
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}

TEST(KXWildcardProvider, RegistersTheFiveCategoriesOfTheApplicationOnce)
{
    // The name has to match the one given to KORVANE_TEST_CHILD above.
    const KorvaneChildResult result = korvaneRunTestChild(QStringLiteral("kxWildcardProviderRegistrationChild"));
    ASSERT_EQ(result.exitCode, 0) << result.output.constData();
    // The output ends with a line feed, which would otherwise add an empty last entry to the list.
    const QStringList lines = QString::fromUtf8(result.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Neighbouring literals without a comma form one line, so a misplaced comma changes the number
    // of entries. The total of 26 equals the categories' own counts, 6 + 2 + 13 + 4 + 1, which
    // means that no key replaces another. Two wildcards may share a key path and differ in type,
    // as "shootingDate" and "shootingTime" do.
    const QStringList expected = {
        "General: sourceFolderStructure=version.owner.sourceRelativeFolderStructure:6 sourceFolderName=sourceFolderName:5 "
        "sourceVolume=videoResource.volume.label:0 pathComponents=videoResource.absolutePath:3 currentTime=currentTime:2 "
        "currentDate=currentDate:1",
        "Library: projectName=version.mediaBin.folder.projectFolder.name:0 destinationFolderName=destinationFolderName:0",
        "Clip: scene=videoVersion.videoClip.scene:0 shot=videoVersion.videoClip.shot:0 take=videoVersion.videoClip.take:0 "
        "camera=videoVersion.videoClip.camera:0 clipName=videoVersion.videoClip.name:0 "
        "reelName=videoVersion.videoClip.timecodeRange.reelName:0 "
        "reelNameCharacters=videoVersion.videoClip.timecodeRange.reelName:4 fileType=videoResource.fileType:0 "
        "fileName=videoResource.fileName:0 codecName=videoVersion.videoClip.codec:0 "
        "resolution=videoVersion.videoClip.resolutionString:0 shootingDate=videoVersion.videoClip.shootingDate:1 "
        "shootingTime=videoVersion.videoClip.shootingDate:2",
        "User Info: label=version.owner.userInfo.labelString:0 rating=version.owner.userInfo.ratingString:0 "
        "flagged=version.owner.userInfo.flagString:0 comment=version.owner.userInfo.comment:0",
        "Version: caption=version.caption:0",
        "26 keys",
    };
    EXPECT_EQ(lines, expected) << result.output.constData();
}
