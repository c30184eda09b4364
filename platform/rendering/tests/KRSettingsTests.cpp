/*
 * Checks that rendering settings survive storage, announce their changes and work out picture
 * sizes. Settings go out through serializationDictionary and come back either into an existing
 * object, which reads its keys whatever the class name says, or through static factories that pick
 * the class by name. Enumerations hold a selected element, and choosing a named output size writes
 * the plain size as well, so the order in which enumeration and size are set matters. Each test
 * builds its own objects; the table of round trips stores functions, not instances.
 */
#include "platform/core/KPKeyValueObserving.h"
#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KREnumCodec.h"
#include "platform/rendering/KREnumOutputDrawingMode.h"
#include "platform/rendering/KREnumOutputSize.h"
#include "platform/rendering/KRLumbrelImportSettings.h"
#include "platform/rendering/KRPlayable.h"
#include "platform/rendering/KRPreviewExportSettings.h"
#include "platform/rendering/KRQuicktimeExportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "platform/rendering/KRTimecodeTrackSettings.h"
#include "platform/rendering/KRTimelineItem.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Fills movie settings with values away from the defaults, such as a size of 1998 × 1080 instead
// of 1920 × 1080 and a stretch of 1.3 instead of 1.0. That way even the row with the default
// codec, ProRes 422, differs from a blank object.
std::shared_ptr<KRQuicktimeExportSettings> settingsTestMovie(const KREnumElementRef& codec)
{
    auto settings = std::make_shared<KRQuicktimeExportSettings>();
    settings->setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(codec));
    // Selecting a named size writes its own width and height, so the enumeration is set to custom
    // before the explicit size.
    settings->setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(KREnumOutputSize::custom()));
    settings->setOutputSize(QSizeF(1998, 1080));
    settings->setDrawingMode(KREnum::enumWithSelectedElement<KREnumOutputDrawingMode>(KREnumOutputDrawingMode::fitNoBars()));
    settings->setAnamorphicStretch(1.3);
    settings->setFlipMode(3);
    settings->setOutputMode(1);
    settings->setLimitToInOutPoints(true);
    settings->setExportFilePath(QStringLiteral("/exports/A001C003.mov"));
    settings->setEstimatedBitrate(120.0);
    settings->setFrameRate({29.97, true});
    auto timecode = std::make_shared<KRTimecodeTrackSettings>();
    timecode->setDropFlag(true);
    timecode->setFramesPerSecond(29.97);
    // Two to the 40th does not fit in 32 bits; cut down to them it would become 0, so a narrowing
    // on the way through the dictionary would show.
    timecode->setStartFrame(qint64(1) << 40);
    timecode->setReelName(QStringLiteral("A001"));
    settings->setTimecodeSettings(timecode);
    settings->setTryToEmbedAudio(true);
    settings->setSoundFilePath(QStringLiteral("/card/A001.aif"));
    return settings;
}

// One row of the round-trip test. make gives a filled object and blank a default one of the same
// class, both through the base type, so a single loop serves them all. As functions they run when
// the test asks, not during static initialisation.
struct SettingsRoundTrip
{
    const char* name;
    std::function<std::shared_ptr<KRSettings>()> make;
    std::function<std::shared_ptr<KRSettings>()> blank;
};

template <typename T> std::shared_ptr<KRSettings> settingsTestBlank()
{
    return std::make_shared<T>();
}

const SettingsRoundTrip kSettingsRoundTrips[] = {
    {"movie ProRes 4444", [] { return settingsTestMovie(KREnumCodec::proRes4444()); },
     settingsTestBlank<KRQuicktimeExportSettings>},
    {"movie ProRes 422", [] { return settingsTestMovie(KREnumCodec::proRes422()); },
     settingsTestBlank<KRQuicktimeExportSettings>},
    {"movie ProRes 422 Proxy", [] { return settingsTestMovie(KREnumCodec::proRes422Proxy()); },
     settingsTestBlank<KRQuicktimeExportSettings>},
    {"movie H.264", [] { return settingsTestMovie(KREnumCodec::H264()); }, settingsTestBlank<KRQuicktimeExportSettings>},
    {"preview",
     [] {
         auto settings = std::make_shared<KRPreviewExportSettings>();
         settings->setFileType(3);
         settings->setPreviewFrameIndex(49);
         // A null enumeration has to survive storage as well, next to an explicit size.
         settings->setOutputSizeEnum(nullptr);
         settings->setOutputSize(QSizeF(512, 288));
         settings->setExportFilePath(QStringLiteral("/thumbs/a.jpg"));
         return settings;
     },
     settingsTestBlank<KRPreviewExportSettings>},
    {"export",
     [] {
         auto settings = std::make_shared<KRExportSettings>();
         settings->setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(KREnumOutputSize::iPhone()));
         settings->setFlipMode(2);
         return settings;
     },
     settingsTestBlank<KRExportSettings>},
    {"timecode",
     [] {
         auto settings = std::make_shared<KRTimecodeTrackSettings>();
         settings->setDropFlag(true);
         settings->setFramesPerSecond(29.97);
         settings->setStartFrame(qint64(1) << 40);
         settings->setReelName(QStringLiteral("A001"));
         return settings;
     },
     settingsTestBlank<KRTimecodeTrackSettings>},
    {"ARRIRAW mode 3",
     [] {
         auto settings = std::make_shared<KRArriRawImportSettings>();
         settings->setVideoDecodeMode(3);
         settings->setBypassFiltering(true);
         return settings;
     },
     settingsTestBlank<KRArriRawImportSettings>},
    {"R3D DQRG",
     [] {
         auto settings = std::make_shared<KRR3DImportSettings>();
         // The bytes 44 51 52 47 are the ASCII letters D, Q, R and G; the size table further down
         // expects a quarter of each side for this mode.
         settings->setVideoDecodeMode(0x44515247);
         return settings;
     },
     settingsTestBlank<KRR3DImportSettings>},
    {"ALEXA",
     [] {
         auto settings = std::make_shared<KRAlexaImportSettings>();
         settings->setColorSpace(2);
         settings->setBypassLinearization(true);
         return settings;
     },
     settingsTestBlank<KRAlexaImportSettings>},
    {"Lumbrel colour space",
     [] {
         auto settings = std::make_shared<KRLumbrelImportSettings>();
         settings->setColorSpace(4);
         return settings;
     },
     settingsTestBlank<KRLumbrelImportSettings>},
};

TEST(KRSettings, roundTripsThroughSerializationDictionaries)
{
    for (const SettingsRoundTrip& row : kSettingsRoundTrips) {
        SCOPED_TRACE(row.name);
        const auto original = row.make();
        const auto blank = row.blank();
        // Without this guard a restore that did nothing would pass, since the blank object would
        // already equal the original.
        ASSERT_FALSE(blank->isEqual(*original)) << "the case must differ from the defaults";
        blank->initWithSerializationDictionary(original->serializationDictionary());
        EXPECT_TRUE(blank->isEqual(*original));
        EXPECT_EQ(blank->serializationDictionary(), original->serializationDictionary());
    }
}

TEST(KRSettings, restoredMovieSettingsHoldTheAccessorsElementsAndEveryField)
{
    const auto original = settingsTestMovie(KREnumCodec::H264());
    KRQuicktimeExportSettings restored;
    restored.initWithSerializationDictionary(original->serializationDictionary());
    EXPECT_EQ(restored.codecEnum()->selectedElement(), KREnumCodec::H264());
    EXPECT_EQ(restored.outputSizeEnum()->selectedElement(), KREnumOutputSize::custom());
    EXPECT_EQ(restored.drawingMode()->selectedElement(), KREnumOutputDrawingMode::fitNoBars());
    EXPECT_EQ(restored.outputSize(), QSizeF(1998, 1080));
    EXPECT_EQ(restored.frameRate(), (KRFrameRate{29.97, true}));
    ASSERT_TRUE(restored.timecodeSettings());
    EXPECT_EQ(restored.timecodeSettings()->startFrame(), qint64(1) << 40);
    EXPECT_TRUE(restored.timecodeSettings()->dropFlag());
    EXPECT_EQ(restored.timecodeSettings()->reelName(), QStringLiteral("A001"));
    EXPECT_EQ(restored.estimatedBitrate(), 120.0);
    EXPECT_EQ(restored.exportFilePath(), QStringLiteral("/exports/A001C003.mov"));
    EXPECT_EQ(original->serializationDictionary().value(kKRExportSettingsClassName),
              QStringLiteral("KRQuicktimeExportSettings"));
    // A size is stored as a nested map of two doubles rather than as a QSizeF.
    EXPECT_EQ(original->serializationDictionary().value(QStringLiteral("outputSize")),
              (QVariantMap{{QStringLiteral("width"), 1998.0}, {QStringLiteral("height"), 1080.0}}));
}

TEST(KRSettings, dictionaryNamingAnotherClassStillRestoresItsKeysButTheFactoryRefusesUnknownClasses)
{
    const auto original = settingsTestMovie(KREnumCodec::proRes4444());
    QVariantMap dictionary = original->serializationDictionary();
    dictionary.insert(kKRExportSettingsClassName, QStringLiteral("KRPreviewExportSettings"));
    dictionary.insert(QStringLiteral("someFutureKey"), 12);
    KRQuicktimeExportSettings restored;
    // Restoring into an existing object goes by keys alone: neither the other class name nor the
    // unknown key disturbs it, and the result equals the original.
    restored.initWithSerializationDictionary(dictionary);
    EXPECT_TRUE(restored.isEqual(*original));

    // The factory, in contrast, goes by the class name. It builds preview settings and fills in
    // the keys that they share with the movie settings, such as the output size.
    const auto preview = KRExportSettings::exportSettingsWithSerializationDictionary(dictionary);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->className(), QStringLiteral("KRPreviewExportSettings"));
    EXPECT_EQ(preview->outputSize(), QSizeF(1998, 1080));

    // KRArriRawImportSettings is a class that exists, but on the import side, so the export
    // factory must refuse it just like an unknown name. The error object is new in each turn, so
    // an earlier failure cannot satisfy the check.
    for (const char* name : {"KRNoSuchExportSettings", "KRArriRawImportSettings", ""}) {
        dictionary.insert(kKRExportSettingsClassName, QString::fromLatin1(name));
        KPError error;
        EXPECT_FALSE(KRExportSettings::exportSettingsWithSerializationDictionary(dictionary, &error)) << name;
        EXPECT_EQ(error.domain(), KVErrorDomainKorvaneRendering);
    }
    KPError error;
    EXPECT_FALSE(KRImportSettings::importSettingsWithClassName(QStringLiteral("KRExportSettings"), {}, &error));
    EXPECT_TRUE(error);
}

TEST(KRSettings, missingAndMistypedKeysKeepTheirDefaults)
{
    KRQuicktimeExportSettings restored;
    // Each value is judged by itself. The unknown codec, the text in place of a size map and the
    // string "2" in place of a number leave the defaults standing, so the stretch stays 1.0 and
    // does not become 2.0, while the valid flip mode of 2 is taken.
    restored.initWithSerializationDictionary({{QStringLiteral("codecEnum"), QStringLiteral("noSuchCodec")},
                                              {QStringLiteral("outputSize"), QStringLiteral("wide")},
                                              {QStringLiteral("anamorphicStretch"), QStringLiteral("2")},
                                              {QStringLiteral("flipMode"), 2}});
    EXPECT_EQ(restored.codecEnum()->selectedElement(), KREnumCodec::proRes422());
    EXPECT_EQ(restored.outputSize(), QSizeF(1920, 1080));
    EXPECT_EQ(restored.anamorphicStretch(), 1.0);
    EXPECT_EQ(restored.flipMode(), 2);
    // Unlike the unknown codec name above, this stored value clears the enumeration to null
    // instead of leaving what was there.
    restored.initWithSerializationDictionary({{QStringLiteral("outputSizeEnum"), QString()}});
    EXPECT_EQ(restored.outputSizeEnum(), nullptr);
}

TEST(KRSettings, importSettingsClassesAreFoundByNameAndStoreOnlyTheirOwnKeys)
{
    EXPECT_EQ(KRImportSettings::importSettingsClassNames(),
              (QStringList{QStringLiteral("KRAlexaImportSettings"), QStringLiteral("KRArriRawImportSettings"),
                           QStringLiteral("KRLumbrelImportSettings"), QStringLiteral("KRR3DImportSettings")}));
    KRArriRawImportSettings arri;
    arri.setVideoDecodeMode(3);
    arri.setBypassFiltering(true);
    // bypassFiltering belongs to the base class, so it is absent from the own keys and shows up
    // only in the whole dictionary.
    EXPECT_EQ(arri.serializationDictionaryWithoutSuperClasses(),
              (QVariantMap{{QStringLiteral("videoDecodeMode"), qint64(3)}}));
    EXPECT_EQ(arri.serializationDictionary(),
              (QVariantMap{{QStringLiteral("videoDecodeMode"), qint64(3)}, {QStringLiteral("bypassFiltering"), true}}));

    // A class chain's own-key dictionaries merge into the whole (what a render preset stores).
    QVariantMap merged = KRArriRawImportSettings().serializationDictionary();
    // Later inserts replace earlier values. The defaults get mode 3 from arri's own keys and then
    // bypassFiltering from a fresh base object, so the result has mode 3 but no bypass, although
    // arri itself has it switched on.
    merged.insert(arri.serializationDictionaryWithoutSuperClasses());
    merged.insert(KRImportSettings().serializationDictionaryWithoutSuperClasses());
    auto restored = KRImportSettings::importSettingsWithClassName(QStringLiteral("KRArriRawImportSettings"), merged);
    ASSERT_TRUE(restored);
    EXPECT_EQ(static_cast<KRArriRawImportSettings&>(*restored).videoDecodeMode(), 3);
    EXPECT_FALSE(restored->bypassFiltering());
}

// All levels of a class chain share one flat dictionary, so a key used twice would make one value
// overwrite the other. The set drops duplicates: if it is smaller than the list, some key occurs
// more than once.
TEST(KRSettings, noKeyMeansTwoThingsInAClassAndItsBase)
{
    const QList<QList<KRSettings::Level>> chains = {
        KRPreviewExportSettings::classSettingLevels(), KRQuicktimeExportSettings::classSettingLevels(),
        KRR3DImportSettings::classSettingLevels(),     KRAlexaImportSettings::classSettingLevels(),
        KRLumbrelImportSettings::classSettingLevels(), KRArriRawImportSettings::classSettingLevels()};
    for (const auto& chain : chains) {
        QStringList keys;
        for (const auto& level : chain)
            for (const auto& setting : level.settings)
                keys.append(setting.key);
        EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(u',').toStdString();
    }
}

TEST(KRSettings, everyListedKeyNotifies)
{
    const QList<std::shared_ptr<KRSettings>> objects = {
        std::make_shared<KRQuicktimeExportSettings>(), std::make_shared<KRPreviewExportSettings>(),
        std::make_shared<KRTimecodeTrackSettings>(),   std::make_shared<KRR3DImportSettings>(),
        std::make_shared<KRAlexaImportSettings>(),     std::make_shared<KRLumbrelImportSettings>(),
        std::make_shared<KRArriRawImportSettings>()};
    for (const auto& object : objects) {
        for (const QString& key : object->settingKeys()) {
            int changes = 0;
            auto observation =
                kpObserve(object.get(), key, 0, [&](const QString&, KPObject*, const KPKeyValueChange&) { ++changes; });
            // Writes the current value back, so even a set that changes nothing must notify. A
            // count of 0 means a silent key, 2 a doubled announcement.
            object->setValueForKey(object->valueForKey(key), key);
            EXPECT_EQ(changes, 1) << object->className().toStdString() << "." << key.toStdString();
        }
    }
    EXPECT_EQ(KRQuicktimeExportSettings::observableKeys(), KRQuicktimeExportSettings().settingKeys());
    EXPECT_TRUE(KRQuicktimeExportSettings::observableKeys().contains(QStringLiteral("outputSize")));
    EXPECT_TRUE(KRQuicktimeExportSettings::observableKeys().contains(QStringLiteral("codecEnum")));

    // The typed setters and a change inside an enumeration notify as well (bound controls
    // follow "codecEnum.selectedElement").
    KRQuicktimeExportSettings movie;
    QStringList heard;
    auto codec = kpObserve(&movie, QStringLiteral("codecEnum.selectedElement"), 0,
                           [&](const QString& path, KPObject*, const KPKeyValueChange&) { heard.append(path); });
    auto size = kpObserve(&movie, QStringLiteral("outputSize"), 0,
                          [&](const QString& path, KPObject*, const KPKeyValueChange&) { heard.append(path); });
    // Three announcements are expected in this order: a new element inside the held enumeration, a
    // whole new enumeration, which the path observer must follow, and a named size, which is heard
    // as outputSize although only its enumeration was touched.
    movie.codecEnum()->setSelectedElement(KREnumCodec::H264());
    movie.setCodecEnum(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumCodec::proRes4444()));
    movie.outputSizeEnum()->setSelectedElement(KREnumOutputSize::HD());
    EXPECT_EQ(heard, (QStringList{QStringLiteral("codecEnum.selectedElement"), QStringLiteral("codecEnum.selectedElement"),
                                  QStringLiteral("outputSize")}));
}

TEST(KREnum, elementsAreSharedAndComparedByIdentity)
{
    EXPECT_EQ(KREnumCodec::H264(), KREnumCodec::H264());
    // The order of this list matters, because its first element is the fallback checked below.
    // That is ProRes 4444, not the ProRes 422 with which movie settings start.
    EXPECT_EQ(KREnumCodec().elements(), (QList<KREnumElementRef>{KREnumCodec::proRes4444(), KREnumCodec::proRes422(),
                                                                 KREnumCodec::proRes422Proxy(), KREnumCodec::H264()}));
    EXPECT_EQ(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumCodec::H264())->selectedElement(), KREnumCodec::H264());
    // An element of another enumeration selects the first element.
    EXPECT_EQ(KREnum::enumWithSelectedElement<KREnumCodec>(KREnumOutputSize::HD())->selectedElement(),
              KREnumCodec::proRes4444());
    EXPECT_EQ(KREnumOutputDrawingMode().elementWithIdentifier(QStringLiteral("fitNoBars")),
              KREnumOutputDrawingMode::fitNoBars());
    EXPECT_EQ(KREnumCodec::H264()->name(), QStringLiteral("H.264"));
}

TEST(KRExportSettings, namedSizesSetTheOutputSizeAndCustomKeepsTheLast)
{
    const struct
    {
        KREnumElementRef element;
        QSizeF size;
    } named[] = {{KREnumOutputSize::res2k_16_9(), {2048, 1152}},
                 {KREnumOutputSize::fullHD(), {1920, 1080}},
                 {KREnumOutputSize::HD(), {1280, 720}},
                 {KREnumOutputSize::iPhone(), {960, 540}}};
    KRExportSettings settings;
    EXPECT_EQ(settings.outputSize(), QSizeF(1920, 1080));
    // Here a whole new enumeration is set for each row; after the loop the selection changes
    // inside the enumeration already held. Both ways must update the size.
    for (const auto& row : named) {
        settings.setOutputSizeEnum(KREnum::enumWithSelectedElement<KREnumOutputSize>(row.element));
        EXPECT_EQ(settings.outputSize(), row.size) << row.element->identifier().toStdString();
    }
    settings.outputSizeEnum()->setSelectedElement(KREnumOutputSize::HD());
    EXPECT_EQ(settings.outputSize(), QSizeF(1280, 720));
    // Custom brings no size, so the 1280 × 720 of the element before it stays.
    settings.outputSizeEnum()->setSelectedElement(KREnumOutputSize::custom());
    EXPECT_EQ(settings.outputSize(), QSizeF(1280, 720));
    settings.setOutputSizeEnum(nullptr);
    settings.setOutputSize(QSizeF(1920, 720));
    EXPECT_EQ(settings.outputSizeEnum(), nullptr);
    EXPECT_EQ(settings.outputSize(), QSizeF(1920, 720));
}

TEST(KRSizes, processedAndStoredPictureSizes)
{
    KRPreviewExportSettings settings;
    settings.setAnamorphicStretch(2.0);
    // Stretching by 2.0 widens 2880 to 5760 by default or with true; with false the width stays
    // and the height shrinks, 2160 / 2 = 1080. Both shapes have the same 8:3 ratio.
    EXPECT_EQ(settings.processedSizeOfOriginalSize(QSizeF(2880, 2160)), QSizeF(5760, 2160));
    EXPECT_EQ(settings.processedSizeOfOriginalSize(QSizeF(2880, 2160), true), QSizeF(5760, 2160));
    EXPECT_EQ(settings.processedSizeOfOriginalSize(QSizeF(2880, 2160), false), QSizeF(2880, 1080));

    KRPlayable raw;
    raw.rawPixelWidth = 4096;
    raw.rawPixelHeight = 2160;
    // The crop is centred: 4096 − 2 × 16 = 4064 and 2160 − 2 × 8 = 2144. As long as the raw size
    // is present, it wins over the cropped one.
    raw.rawCropOriginX = 16;
    raw.rawCropOriginY = 8;
    raw.pixelWidth = 4064;
    raw.pixelHeight = 2144;
    EXPECT_EQ(KRTimelineItem::pixelSizeOfPlayable(raw), QSizeF(4096, 2160));
    // A raw width of 0 alone is enough to fall back to the cropped size, although the raw height
    // is still 2160.
    raw.rawPixelWidth = 0;
    EXPECT_EQ(KRTimelineItem::pixelSizeOfPlayable(raw), QSizeF(4064, 2144));
    EXPECT_EQ(KRTimelineItem::pixelSizeOfPlayable(KRPlayable()), QSizeF(0, 0));
}

TEST(KRSizes, decodeModeTables)
{
    const QSizeF original(4096, 2160);
    // The first four modes divide both sides by 1, 2, 4 and 8: for 'DERG', 4096 / 8 = 512 and 2160
    // / 8 = 270. The last two rows leave the size whole.
    const struct
    {
        std::uint32_t mode;
        QSizeF decoded;
    } r3d[] = {{0x44465250, {4096, 2160}}, // 'DFRP'
               {0x44485247, {2048, 1080}}, // 'DHRG'
               {0x44515247, {1024, 540}},  // 'DQRG'
               {0x44455247, {512, 270}},   // 'DERG'
               {0x41424344, {4096, 2160}}, // 'ABCD'
               {0, {4096, 2160}}};
    for (const auto& row : r3d) {
        KRR3DImportSettings settings;
        settings.setVideoDecodeMode(row.mode);
        EXPECT_EQ(settings.decodedSizeOfOriginalSize(original), row.decoded) << std::hex << row.mode;
    }
    for (qint64 mode = 0; mode <= 9; ++mode) {
        KRArriRawImportSettings settings;
        ASSERT_TRUE(settings.setVideoDecodeMode(mode));
        // Modes 2 and 4 halve both sides; the other eight in the accepted range 0 to 9 keep the
        // original.
        const QSizeF expected = mode == 2 || mode == 4 ? QSizeF(2048, 1080) : original;
        EXPECT_EQ(settings.decodedSizeOfOriginalSize(original), expected) << mode;
    }
    KRArriRawImportSettings arri;
    arri.setVideoDecodeMode(4);
    // A value outside 0 to 9 is refused with false and the mode stays 4. The same range holds for
    // a dictionary, where 12 is ignored rather than clamped to 9.
    EXPECT_FALSE(arri.setVideoDecodeMode(10));
    EXPECT_FALSE(arri.setVideoDecodeMode(-1));
    EXPECT_EQ(arri.videoDecodeMode(), 4);
    arri.initWithSerializationDictionary({{QStringLiteral("videoDecodeMode"), 12}});
    EXPECT_EQ(arri.videoDecodeMode(), 4);
    EXPECT_EQ(KRAlexaImportSettings().decodedSizeOfOriginalSize(original), original);
    EXPECT_EQ(KRLumbrelImportSettings().decodedSizeOfOriginalSize(original), original);
    EXPECT_EQ(KRImportSettings().decodedSizeOfOriginalSize(original), original);
}

TEST(KRImportSettings, equalityIsByClassAndField)
{
    KRAlexaImportSettings a, b;
    EXPECT_TRUE(a.isEqual(b));
    b.setColorSpace(1);
    EXPECT_FALSE(a.isEqual(b));
    a.setColorSpace(1);
    EXPECT_TRUE(a.isEqual(b));
    // Two default objects of different classes are unequal, even though both have a colour space
    // setting.
    EXPECT_FALSE(KRLumbrelImportSettings().isEqual(KRAlexaImportSettings()));
}

} // namespace
