/*
 * Checks the key lists and display names for clip, timecode and version information, and the
 * functions that supply codec names, importer names and volume icons. The lists are handed out by
 * reference and must keep their addresses, so the first test compares pointers as well as
 * contents. The other tests share a fixture that installs the codec name function for the whole
 * process and clears it afterwards. Several values are requested both directly and through
 * valueForKey, because both routes must agree.
 */
#include "app/info/KXInfoExtensions.h"
#include "app/info/KXInfoKeys.h"
#include "app/ingest/tests/KXInputDeviceTestSupport.h"
#include "model/KXClipCodecName.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoResource.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(KXInfoKeys, FirstAccessBuildsEveryClipCacheOnceAndKeepsIdentity)
{
    // No other test of this program touches the clip key lists before this one runs first in
    // its process; either way the later accesses must return the same objects.
    const KXInfoKeyNames* exposureNames = &KXVideoClipInfoKeys::niceKeysExposureInfo();
    // Asking for the exposure names alone must have built the caches of the clip class.
    EXPECT_TRUE(KXVideoClipInfoKeys::isKeyInfoBuilt());
    const QStringList* clipKeys = &KXVideoClipInfoKeys::keysClipInfo();
    // An explicit update after the build must leave the existing objects in place, or references
    // already handed out would no longer match.
    KXVideoClipInfoKeys::updateKeyInfo();
    EXPECT_EQ(&KXVideoClipInfoKeys::niceKeysExposureInfo(), exposureNames);
    EXPECT_EQ(&KXVideoClipInfoKeys::keysClipInfo(), clipKeys);
    EXPECT_EQ(&KXTimecodeRangeInfoKeys::keys(), &KXTimecodeRangeInfoKeys::keys());
    EXPECT_EQ(&KXVideoVersionInfoKeys::niceKeys(), &KXVideoVersionInfoKeys::niceKeys());

    // Keys and names are counted apart because a name may exist for a key that is not listed. The
    // clip section has 6 keys but 7 names, the extra one being "identifier".
    struct Section
    {
        const QStringList& keys;
        const KXInfoKeyNames& names;
        qsizetype keyCount;
        qsizetype nameCount;
    };
    const Section sections[] = {
        {KXVideoClipInfoKeys::keysClipInfo(), KXVideoClipInfoKeys::niceKeysClipInfo(), 6, 7},
        {KXVideoClipInfoKeys::keysFormatInfo(), KXVideoClipInfoKeys::niceKeysFormatInfo(), 10, 11},
        {KXVideoClipInfoKeys::keysProductionInfo(), KXVideoClipInfoKeys::niceKeysProductionInfo(), 6, 6},
        {KXVideoClipInfoKeys::keysCameraInfo(), KXVideoClipInfoKeys::niceKeysCameraInfo(), 5, 5},
        {KXVideoClipInfoKeys::keysExposureInfo(), KXVideoClipInfoKeys::niceKeysExposureInfo(), 9, 9},
        {KXTimecodeRangeInfoKeys::keys(), KXTimecodeRangeInfoKeys::niceKeys(), 4, 4},
        {KXVideoVersionInfoKeys::keys(), KXVideoVersionInfoKeys::niceKeys(), 4, 8},
    };
    for (const Section& section : sections) {
        EXPECT_EQ(section.keys.size(), section.keyCount) << section.keys.join(u',').toStdString();
        EXPECT_EQ(section.names.size(), section.nameCount);
        // Checked in one direction: each listed key needs a name, while surplus names are allowed.
        for (const QString& key : section.keys)
            EXPECT_TRUE(section.names.contains(key)) << key.toStdString();
    }
    // The first and last entries are pinned because the order of a list matters as well as its
    // size.
    EXPECT_EQ(KXVideoClipInfoKeys::keysClipInfo().first(), QStringLiteral("name"));
    EXPECT_FALSE(KXVideoClipInfoKeys::keysClipInfo().contains(QStringLiteral("identifier")));
    EXPECT_EQ(KXVideoClipInfoKeys::niceKeysClipInfo().value(QStringLiteral("identifier")), QStringLiteral("Identifier"));
    EXPECT_EQ(KXVideoClipInfoKeys::keysFormatInfo().last(), QStringLiteral("importPluginIdentifierHumanReadableString"));
    EXPECT_EQ(KXVideoClipInfoKeys::niceKeysCameraInfo().value(QStringLiteral("model")), QStringLiteral("Camera"));
    // This section is missing from the table above, so its full content and order are compared
    // here.
    EXPECT_EQ(KXVideoClipInfoKeys::keysProcessingInfo(),
              (QStringList{QStringLiteral("anamorphicModeString"), QStringLiteral("flipModeString")}));
    // Names are fixed entries and need not follow the spelling of the key: "reelName" gives
    // "Reelname", just as "model" gives "Camera" above.
    EXPECT_EQ(KXTimecodeRangeInfoKeys::niceKeys().value(QStringLiteral("reelName")), QStringLiteral("Reelname"));
    EXPECT_EQ(KXVideoVersionInfoKeys::niceKeys().value(QStringLiteral("status")), QStringLiteral("Status"));
}

// A library with one clip and the application's clip codec name installed for the test.
class KXInfoExtensionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KXVideoClipExtension::install();
        clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
    }
    // The function is shared by the whole process, so leaving it set would change codec names in
    // tests that run later.
    void TearDown() override { KXClipCodecName::setFunction({}); }

    // Declared before clip, so that the clip member is destroyed first and the library after it.
    KXLibraryFixture library;
    KXVideoClipRef clip;
};

TEST_F(KXInfoExtensionsTest, CodecNameComesFromTheTableWithoutTheApplePrefix)
{
    struct Case
    {
        const char* code;
        const char* shown;
    };
    // Unknown codes show themselves, so they also carry the prefix rule's cases.
    const Case cases[] = {
        {"apcn", "ProRes 422"},     {"zzzz", "zzzz"},   {"Apple XYZ", "XYZ"},
        {"Not Apple", "Not Apple"}, {"Apple", "Apple"}, {"AppleX", "AppleX"},
    };
    // The prefix is "Apple" plus a space at the very start. "Apple XYZ" therefore loses it, while
    // "Apple", "AppleX" and "Not Apple" stay whole.
    for (const Case& c : cases) {
        clip->setCodec(QString::fromLatin1(c.code));
        EXPECT_EQ(KXVideoClipExtension::codecName(*clip), QString::fromLatin1(c.shown)) << c.code;
    }

    // Every caller that asks the clip gets that name: the owner's text, its key and the
    // combined file-type-and-codec text.
    clip->setCodec(QStringLiteral("apcn"));
    EXPECT_EQ(clip->codecName(), QStringLiteral("ProRes 422"));
    EXPECT_EQ(clip->valueForKey(QStringLiteral("codecName")).toString(), QStringLiteral("ProRes 422"));
    EXPECT_TRUE(clip->fileTypeAndCodec().contains(QLatin1String("ProRes 422"))) << clip->fileTypeAndCodec().toStdString();
    // The clip still has the codec "apcn", so a different name now shows that the earlier one came
    // through the installed function.
    KXClipCodecName::setFunction({});
    EXPECT_NE(clip->codecName(), QStringLiteral("ProRes 422"));
}

TEST_F(KXInfoExtensionsTest, ImportPluginNameNamesTheRegisteredDevice)
{
    // The device is registered through this scope object, which therefore has to outlive the
    // lookups below.
    KXTestInputDeviceManagerScope scope(
        {std::make_shared<KXTestInputDevice>(QStringLiteral("test.cam"), QStringLiteral("Test Cam"))}, nullptr);
    // The stored identifier is a fixed prefix followed by the device's own identifier. The lookup
    // finds "test.cam" and adds " Importer" to its name, giving "Test Cam Importer".
    clip->setImportPluginIdentifier(kKIDImportPluginPrefix + QStringLiteral("test.cam"));
    EXPECT_EQ(KXVideoClipExtension::importPluginIdentifierHumanReadableString(*clip), QStringLiteral("Test Cam Importer"));
    EXPECT_EQ(clip->valueForKey(QStringLiteral("importPluginIdentifierHumanReadableString")).toString(),
              QStringLiteral("Test Cam Importer"));
    // An identifier with no registered device yields a fixed text instead of an empty string, so
    // the row still shows something.
    clip->setImportPluginIdentifier(kKIDImportPluginPrefix + QStringLiteral("not.installed"));
    EXPECT_EQ(KXVideoClipExtension::importPluginIdentifierHumanReadableString(*clip),
              QStringLiteral("Unknown Source Device (fix in KXVideoClip)"));
}

TEST_F(KXInfoExtensionsTest, MediaFileIconIsItsVolumesAndNoneWithoutVolume)
{
    auto resource = library.insert<KXVideoResource>(QStringLiteral("VideoResource"));
    EXPECT_TRUE(KXVideoResourceThumbnail::icon(*resource).isNull());
    // Without a volume the key gives an invalid QVariant, not a valid one wrapping a null icon, so
    // callers can test isValid().
    EXPECT_FALSE(resource->valueForKey(QStringLiteral("icon")).isValid());
    auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
    volume->setDiskUuid(QStringLiteral("0F0E0D0C-0000-4000-8000-000000000001"));
    // The root directory exists on a Unix system, which gives the volume a real path to take an
    // icon from.
    volume->setMountPath(QStringLiteral("/"));
    resource->setVolume(volume);
    // The same resource was asked before it had a volume, so the earlier null icon must not have
    // been kept.
    EXPECT_FALSE(KXVideoResourceThumbnail::icon(*resource).isNull());
}

} // namespace
