/*
 * Checks that copy options survive being turned into a stored blob and back, and that a copy item
 * answers its keys. Options are built in memory, handed to the shared factory together with the
 * library's context, and compared field by field with what the factory rebuilds. The blob keeps
 * the enumeration choices as identifier strings, so unknown strings have to fall back to the
 * defaults. The copy item is read both through its getters and through key-value coding, and the
 * two must agree.
 */
#include "jobs/common/KXCopyItem.h"
#include "jobs/common/KXCopyOptionFactory.h"
#include "jobs/common/KXGeneralCopyOptions.h"
#include "jobs/common/internal/KXEnumWildcardHandling.h"
#include "mediafiles/XBEnumerations.h"
#include "model/KXGeneralCopyOptionsBlob.h"
#include "model/KXVersion.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPFetchRequest.h"

#include <gtest/gtest.h>

namespace {

// One row of the round trip. The enumeration elements are held by address, which works because the
// functions that supply them return references and not temporaries. An empty optional is a flag
// that was never set, which differs from false.
struct KXCopyOptionsCase
{
    const char* name;
    const KUEnumElementRef* hashMode;
    std::optional<bool> overwrite, reelIcons, finderLabels, skipVerification;
    const KUEnumElementRef* handling;
};

// EXPECT is used throughout so that one differing field does not hide the others, and the name
// tells which row failed.
void expectSameCopyOptions(const KXGeneralCopyOptions& a, const KXGeneralCopyOptions& b, const char* name)
{
    EXPECT_EQ(a.hashMode()->selectedIdentifier(), b.hashMode()->selectedIdentifier()) << name;
    EXPECT_EQ(a.overwriteExistingFiles(), b.overwriteExistingFiles()) << name;
    EXPECT_EQ(a.generateReelFolderIcons(), b.generateReelFolderIcons()) << name;
    EXPECT_EQ(a.colorFinderLabels(), b.colorFinderLabels()) << name;
    EXPECT_EQ(a.shouldSkipVerification(), b.shouldSkipVerification()) << name;
    EXPECT_EQ(a.wildcardHandling()->selectedElement(), b.wildcardHandling()->selectedElement()) << name;
}

} // namespace

TEST(KXCopyOptions, NewOptionsHaveTheDefaults)
{
    KXGeneralCopyOptions options;
    EXPECT_EQ(options.hashMode()->selectedElement(), XBEnumHashModeMHL());
    EXPECT_EQ(options.overwriteExistingFiles(), false);
    EXPECT_EQ(options.generateReelFolderIcons(), false);
    EXPECT_EQ(options.colorFinderLabels(), true);
    EXPECT_EQ(options.shouldSkipVerification(), false);
    EXPECT_EQ(options.wildcardHandling()->selectedElement(), KXEnumWildcardHandlingInheritMetadata());
    EXPECT_TRUE(options.hashMode()->userDefaultsKey().isEmpty());
    options.setForceOverwrite(true);
    EXPECT_EQ(options.overwriteExistingFiles(), true);
    // The value is read under forceOverwrite although the getter is called overwriteExistingFiles,
    // so both names have to reach the same flag.
    EXPECT_EQ(kpValueForKey(kpObjectValue(std::make_shared<KXGeneralCopyOptions>(options)), "forceOverwrite"), QVariant(true));
}

TEST(KXCopyOptions, BlobRoundTripKeepsEveryFieldAndStoresIdentifiers)
{
    KXLibraryFixture library;
    // The first row equals the defaults, the second moves every field away from them, and the
    // third leaves all four flags empty, which must come back empty and not as false.
    const KXCopyOptionsCase cases[] = {
        {"defaults", &XBEnumHashModeMHL(), false, false, true, false, &KXEnumWildcardHandlingInheritMetadata()},
        {"all set", &XBEnumHashModeSHA1(), true, true, false, true, &KXEnumWildcardHandlingPreserveStructure()},
        {"unset flags", &XBEnumHashModeMD5(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         &KXEnumWildcardHandlingPreserveStructure()},
    };
    KXCopyOptionFactory& factory = KXCopyOptionFactory::sharedFactory();
    for (const KXCopyOptionsCase& c : cases) {
        KXGeneralCopyOptions options;
        options.hashMode()->setSelectedElement(*c.hashMode);
        options.setOverwriteExistingFiles(c.overwrite);
        options.setGenerateReelFolderIcons(c.reelIcons);
        options.setColorFinderLabels(c.finderLabels);
        options.setShouldSkipVerification(c.skipVerification);
        options.wildcardHandling()->setSelectedElement(*c.handling);
        // The call also adds the blob to the library's context, which the count of fetched blobs
        // below relies on.
        const KXGeneralCopyOptionsBlobRef blob = factory.blobFromGeneralCopyOptions(options, library.context.get());
        ASSERT_TRUE(blob) << c.name;
        // The identifiers are checked on the blob itself, because comparing the rebuilt options
        // alone would not show in which form they were stored.
        EXPECT_EQ(blob->hashModeIdentifier(), (*c.hashMode)->identifier()) << c.name;
        EXPECT_EQ(blob->wildcardHandlingIdentifier(), (*c.handling)->identifier()) << c.name;
        expectSameCopyOptions(*factory.generalCopyOptionsFromBlob(blob), options, c.name);
    }
    // Saved and read back from the file, too.
    const KXGeneralCopyOptionsBlobRef stored = factory.blobFromGeneralCopyOptions(KXGeneralCopyOptions(), library.context.get());
    // Neither this string nor the next matches an element the factory knows, so reading them must
    // give the defaults instead of failing.
    stored->setHashModeIdentifier("com.korvane.copyOption.hashMode.crc32");
    stored->setWildcardHandlingIdentifier("Always Preserve Folder Structure"); // a name is no identifier
    library.reopen();
    const auto blobs = library.context->executeFetchRequest(KPFetchRequest(QStringLiteral("GeneralCopyOptionsBlob")));
    // Three blobs come from the table and one is the altered blob.
    ASSERT_EQ(blobs.size(), 4);
    bool found = false;
    for (const KPManagedObjectRef& object : blobs) {
        const auto blob = std::dynamic_pointer_cast<KXGeneralCopyOptionsBlob>(object);
        // The fetch asks for no sort order, so the altered blob is found by its identifier and not
        // by its position.
        if (blob->hashModeIdentifier() != QLatin1String("com.korvane.copyOption.hashMode.crc32"))
            continue;
        found = true;
        const auto options = factory.generalCopyOptionsFromBlob(blob);
        EXPECT_EQ(options->hashMode()->selectedElement(), XBEnumHashModeMHL());
        EXPECT_EQ(options->wildcardHandling()->selectedElement(), KXEnumWildcardHandlingInheritMetadata());
    }
    // Without this check the test would pass even if no blob matched and the loop compared
    // nothing.
    EXPECT_TRUE(found);
}

TEST(KXCopyItem, AnswersItsKeysAndKeepsItsDate)
{
    KXLibraryFixture library;
    auto item = std::make_shared<KXCopyItem>();
    item->setVersion(library.insert<KXVersion>("Version"));
    item->setSourceFolderName("CARD01");
    // A plain version is no video version, so the getter and the key path both give an empty
    // reference until a KXVideoVersion is set below.
    EXPECT_FALSE(item->videoVersion());
    EXPECT_FALSE(kpObjectFromValue(kpValueForKeyPath(kpObjectValue(item), "videoVersion")));
    // The first read fixes the date. Later reads, by key or by getter, must return that same
    // moment and not the time of the later call.
    const QDateTime first = item->currentDate();
    EXPECT_EQ(kpValueForKey(kpObjectValue(item), "currentDate").toDateTime(), first);
    EXPECT_EQ(item->currentDate(), first);
    EXPECT_EQ(kpValueForKey(kpObjectValue(item), "sourceFolderName"), QVariant("CARD01"));
    EXPECT_TRUE(kpValueForKey(kpObjectValue(item), "fallbackCopyItems").toList().isEmpty());
    const auto video = library.insert<KXVideoVersion>("VideoVersion");
    item->setVersion(video);
    EXPECT_EQ(item->videoVersion(), video);
}
