/*
 * Checks the DPX and ARI header infos, which turn the raw dictionary of a sequence's first frame
 * into answers such as codec, frame rate, reel and time codes. An info enters a test by one of two
 * routes: built from a dictionary and three fixed paths, which yields no end time code, or
 * restored from property list data, which may describe the last frame too. Log messages are part
 * of the expected behaviour, so tests that count them clear the appender right before the step in
 * question. The key tables are compared in full, including the order of the key lists.
 */
#include "mediafiles/XBARISequenceHeaderInfo.h"
#include "mediafiles/XBDPXSequenceHeaderInfo.h"
#include "platform/core/KPPropertyList.h"
#include "utilities/timecode/KUTimecode.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/tests/XBTestSupport.h"

#include <QTemporaryDir>
#include <thread>
#include <vector>

namespace {

using XBSequenceHeaderInfosTest = XBLoggingTest;

// The sequence given to every info that is built from a dictionary. Three frames are the smallest
// number with distinct first, middle and last ones.
const QStringList kXBHeaderInfoTestPaths = {QStringLiteral("/v/A_1.dpx"), QStringLiteral("/v/A_2.dpx"),
                                            QStringLiteral("/v/A_3.dpx")};

// Goes through initWithFirstInfo as a clip would and gives null if that fails. An empty dictionary
// is accepted, which several tests rely on.
std::shared_ptr<XBDPXSequenceHeaderInfo> xbDPXInfo(const QVariantMap& first)
{
    auto info = std::make_shared<XBDPXSequenceHeaderInfo>();
    return info->initWithFirstInfo(first, kXBHeaderInfoTestPaths) ? info : nullptr;
}

// The ARI counterpart, with the same paths and the same null result on failure.
std::shared_ptr<XBARISequenceHeaderInfo> xbARIInfo(const QVariantMap& first)
{
    auto info = std::make_shared<XBARISequenceHeaderInfo>();
    return info->initWithFirstInfo(first, kXBHeaderInfoTestPaths) ? info : nullptr;
}

// A binary property list written by python's plistlib from the JSON text.
QByteArray xbPlistFromPython(const QByteArray& json)
{
    // The JSON text travels through standard input, which avoids quoting it on a command line.
    // JSON keeps 25 and 29.97 apart as integer and real, so the restored infos meet both kinds of
    // number. A failed run gives an empty array.
    const XBPythonResult result = xbRunPython(
        QStringLiteral("import json,plistlib,sys\n"
                       "sys.stdout.buffer.write(plistlib.dumps(json.loads(sys.stdin.read()), fmt=plistlib.FMT_BINARY))"),
        {}, json);
    return result.exitCode == 0 ? result.output : QByteArray();
}

// Pins the DPX keys and the names shown for them. A key added to the class has to be added here
// too, at the same position.
TEST(XBSequenceHeaderInfoKeysTest, DPXKeysAndDisplayNames)
{
    // The order of the rows matters, since the first column is compared as a list with keys() and
    // headerKeys(). The second column goes into a map, where order plays no part.
    const char* const expected[][2] = {
        {"DPXTotalFileSize", "DPX FileSize"}, {"DPXImageFileName", "DPX ImageFileName"},
        {"DPXCreateDateTime", "DPX CreateDateTime"}, {"DPXCreator", "DPX Creator"},
        {"DPXProjectName", "DPX ProjectName"}, {"DPXInputDevice", "DPX InputDevice"},
        {"DPXReelName", "DPX ReelName"}, {"DPXSMPTETimecodeFirst", "DPX SMPTETimecode First"},
        {"DPXSMPTETimecodeLast", "DPX SMPTETimecode Last"}, {"DPXKeyCodeFirst", "DPX KeyCode First"},
        {"DPXKeyCodeLast", "DPX KeyCode Last"}, {"DPXFilmStock", "DPX FilmStock"},
        {"DPXFilmFormat", "DPX FilmFormat"}, {"DPXFramePosition", "DPX FramePosition"},
        {"DPXTVFrameRate", "DPX TVFrameRate"}, {"DPXFrameRateOfOriginal", "DPX OriginalFPS"},
        {"DPXPixelsPerLine", "DPX PixelsPerLine"}, {"DPXLinesPerImage", "DPX LinesPerImage"},
        {"DPXXOffset", "DPX XOffset"}, {"DPXYOffset", "DPX YOffset"},
        {"DPXXOriginalSize", "DPX XOriginalSize"}, {"DPXYOriginalSize", "DPX YOriginalSize"},
        {"DPXMagicNumber", "DPX MagicNumber"}, {"DPXImageByteOffset", "DPX ImageByteOffset"},
        {"DPXHeaderVersion", "DPX HeaderVersion"}, {"DPXImageDescription", "DPX ImageDescription"},
        {"DPXBitDepth", "DPX BitDepth"}, {"DPXImageElementDescriptor", "DPX Format"},
        {"DPXEndianness", "DPX ByteOrder"}, {"DPXSlateInfo", "DPX SlateInfo"},
        {"DPXSMPTETimecodeDropFlag", "DPX DropTCFlag"}, {"CodexCreator", "DFR Creator"},
        {"CodexProduction", "DFR Production"}, {"CodexProductionCompany", "DFR Company"},
        {"CodexLocation", "DFR Location"}, {"CodexUnit", "DFR Unit"}, {"CodexReel", "DFR Reel"},
        {"CodexScene", "DFR Scene"}, {"CodexTake", "DFR Take"}, {"CodexCameraId", "DFR CameraId"},
        {"CodexDirector", "DFR Director"}, {"CodexDoP", "DFR DoP"}, {"CodexAssistant", "DFR Assistant"},
        {"CodexOperator", "DFR Operator"}, {"SteadyFrameID", "SteadyFrame Identifier"},
    };
    QStringList keys;
    QVariantMap names;
    for (const auto& row : expected) {
        keys.append(QString::fromLatin1(row[0]));
        names.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
    }
    const XBDPXSequenceHeaderInfo info;
    // Checks the table above rather than the class, so a row lost while editing is reported as
    // such before the lists are compared.
    EXPECT_EQ(keys.size(), 45);
    EXPECT_EQ(info.keys(), keys);
    EXPECT_EQ(info.headerKeys(), keys);
    EXPECT_EQ(info.niceKeys(), names);
    // Dynamic keys are the ones whose value changes from frame to frame. DPXSMPTETimecode is
    // absent from the table, which has it only with First or Last appended.
    EXPECT_EQ(info.dynamicKeys(), (QStringList{"DPXImageFileName", "DPXSMPTETimecode"}));
}

// Works like the DPX test, except that here the display names cover more keys than the key list
// does.
TEST(XBSequenceHeaderInfoKeysTest, ARIKeysAndDisplayNames)
{
    // These rows are in both the key list, in this order, and the display names. Two keys, those
    // for the camera and recorder type of the image content, are their own display name.
    const char* const listed[][2] = {
        {"ARIHeaderVersion", "ARI Header Version"},
        {"ARIImageDataInfoWidth", "ARI Width"},
        {"ARIImageDataInfoHeight", "ARI Height"},
        {"ARIImageDataInfoDataType", "ARI DataType"},
        {"ARIImageDataInfoDataSpace", "ARI DataSpace"},
        {"ARIImageDataInfoActiveImage", "ARI ActiveImage"},
        {"ARIImageDataInfoFullImage", "ARI FullImage"},
        {"ARIImageContentInfoWhiteBalanceString", "ARI WhiteBalance"},
        {"ARIImageContentInfoWBApplied", "ARI WBApplied"},
        {"ARIImageContentInfoExposureIndex", "ARI ExposureIndex"},
        {"ARIImageContentInfoBlackLevel", "ARI BlackLevel"},
        {"ARIImageContentInfoWhiteLevel", "ARI WhiteLevel"},
        {"ARIImageContentInfoColorMatrix", "ARI ColorMatrix"},
        {"ARIImageContentInfoDesaturationRange", "ARI DesaturationRange"},
        {"ARIImageContentInfoHLDesaturation", "ARI HLDesaturation"},
        {"ARIImageContentInfoSharpness", "ARI Sharpness"},
        {"ARIImageContentInfoPixelAspectRatio", "ARI PixelAspectRatio"},
        {"ARIImageContentInfoFlip", "ARI Flip"},
        {"ARIImageContentInfoLookFile", "ARI LookFile"},
        {"ARICameraDataInfoCameraType", "ARI CameraType"},
        {"ARICameraDataInfoCameraRevision", "ARI CameraRevision"},
        {"ARICameraDataInfoFirmwareVersion", "ARI FirmwareVersion"},
        {"ARICameraDataInfoCameraSerialNumber", "ARI CameraSerialNumber"},
        {"ARICameraDataInfoCameraID", "ARI CameraID"},
        {"ARICameraDataInfoCameraCharacter", "ARI CameraCharacter"},
        {"ARICameraDataInfoExposureTime", "ARI ExposureTime Value"},
        {"ARICameraDataInfoExposureTimeString", "ARI ExposureTime"},
        {"ARICameraDataInfoSensorFps", "ARI SensorFps"},
        {"ARICameraDataInfoProjectFps", "ARI ProjectFps"},
        {"ARICameraDataInfoMasterTC", "ARI MasterTC"},
        {"ARICameraDataInfoMasterTCDrop", "ARI MasterTC Drop"},
        {"ARICameraDataInfoMasterTCFPS", "ARI MasterTC Fps"},
        {"ARICameraDataInfoExtLTC", "ARI ExtLTC"},
        {"ARICameraDataInfoExtLTCDrop", "ARI ExtLTC Drop"},
        {"ARICameraDataInfoExtLTCFPS", "ARI ExtLTC Fps"},
        {"ARICameraDataInfoExtVITC", "ARI ExtVITC"},
        {"ARICameraDataInfoExtVITCDrop", "ARI ExtVITC Drop"},
        {"ARICameraDataInfoExtVITCFPS", "ARI ExtVITC Fps"},
        {"ARICameraDataInfoIntToD", "ARI IntToD"},
        {"ARICameraDataInfoIntToDDrop", "ARI IntToD Drop"},
        {"ARICameraDataInfoIntToDFPS", "ARI IntToD Fps"},
        {"ARICameraDataInfoIntUserTC", "ARI IntUserTC"},
        {"ARICameraDataInfoIntUserTCDrop", "ARI IntUserTC Drop"},
        {"ARICameraDataInfoIntUserTCFPS", "ARI IntUserTC Fps"},
        {"ARICameraDataInfoRecEdgeTC", "ARI RecEdgeTC"},
        {"ARICameraDataInfoEdgeRecTCDrop", "ARI EdgeRecTC Drop"},
        {"ARICameraDataInfoRecEdgeTCFPS", "ARI RecEdgeTC Fps"},
        {"ARICameraDataInfoRecClipTC", "ARI RecClipTC"},
        {"ARICameraDataInfoRecClipTCDrop", "ARI RecClipTC Drop"},
        {"ARICameraDataInfoRecClipTCFPS", "ARI RecClipTC Fps"},
        {"ARICameraDataInfoRecRunTC", "ARI RecRunTC"},
        {"ARICameraDataInfoRecRunTCDrop", "ARI RecRunTC Drop"},
        {"ARICameraDataInfoRecRunTCFPS", "ARI RecRunTC Fps"},
        {"ARICameraDataInfoMagazineSerialNumber", "ARI MagazineSerialNumber"},
        {"ARIImageContentInfoCameraType", "ARIImageContentInfoCameraType"},
        {"ARIImageContentInfoRecorderType", "ARIImageContentInfoRecorderType"},
        {"ARILensDataInfoFocusString", "ARI FocusString"},
        {"ARILensDataInfoFocalLength", "ARI FocalLength"},
        {"ARILensDataInfoLensSerialNumber", "ARI LensSerialNumber"},
        {"ARILensDataInfoAperture", "ARI Aperture"},
        {"ARILensDataInfoNDFilter", "ARI NDFilter"},
        {"ARILensDataInfoUVFilter", "ARI UVFilter"},
        {"ARILensDataInfoIRFilter", "ARI IRFilter"},
        {"ARILensDataInfoIRBlackFilter", "ARI IRBlackFilter"},
        {"ARILensDataInfoLensModel", "ARI LensModel"},
        {"ARIClipInfoCircleTake", "ARI CircleTake"},
        {"ARIClipInfoReelName", "ARI ReelName"},
        {"ARIClipInfoSceneName", "ARI SceneName"},
        {"ARIClipInfoTakeName", "ARI TakeName"},
        {"ARIClipInfoDirector", "ARI Director"},
        {"ARIClipInfoDoP", "ARI DoP"},
        {"ARIClipInfoProductionName", "ARI ProductionName"},
        {"ARIClipInfoCompany", "ARI Company"},
        {"ARIClipInfoNotes", "ARI Notes"},
        {"ARISoundInfoSoundFileName", "ARI SoundFileName"},
        {"ARISoundInfoSoundRollName", "ARI SoundRollName"},
        {"ARISoundInfoSceneFileName", "ARI SoundSceneFileName"},
        {"ARISoundInfoTakeFileName", "ARI SoundTakeFileName"},
        {"ARISoundInfoInfo", "ARI SoundInfo"},
    };
    // These keys have a display name but are left out of keys(). Two of them are the raw value
    // behind a key whose readable text is listed, as with the white balance and its string.
    const char* const unlisted[][2] = {
        {"ARIImageContentInfoWhiteBalance", "ARI WhiteBalance Value"},
        {"ARILensDataInfoFocusUnit", "ARI FocusUnit"},
        {"ARILensDataInfoFocusDistance", "ARI FocusDistance"},
    };
    QStringList keys;
    QVariantMap names;
    for (const auto& row : listed) {
        keys.append(QString::fromLatin1(row[0]));
        names.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
    }
    for (const auto& row : unlisted)
        names.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
    const XBARISequenceHeaderInfo info;
    EXPECT_EQ(keys.size(), 79);
    // 79 listed and 3 unlisted rows give 82. Inserting a key twice would overwrite the first entry
    // and make the map smaller, so this also rules out duplicate keys.
    EXPECT_EQ(names.size(), 82);
    EXPECT_EQ(info.keys(), keys);
    EXPECT_EQ(info.niceKeys(), names);
    EXPECT_EQ(info.niceKeys().value(QStringLiteral("ARICameraDataInfoIntToDFPS")), "ARI IntToD Fps");
    EXPECT_EQ(info.niceKeys().value(QStringLiteral("ARIClipInfoDoP")), "ARI DoP");
    // The dynamic keys are the eight time codes themselves, without their drop flags and rates.
    // Unlike the DPX one, they appear in the key list under the same names.
    EXPECT_EQ(info.dynamicKeys(),
              (QStringList{"ARICameraDataInfoMasterTC", "ARICameraDataInfoExtLTC", "ARICameraDataInfoExtVITC",
                           "ARICameraDataInfoIntToD", "ARICameraDataInfoIntUserTC", "ARICameraDataInfoRecEdgeTC",
                           "ARICameraDataInfoRecClipTC", "ARICameraDataInfoRecRunTC"}));
}

// A concurrent first use builds each table once and hands out only whole tables.
TEST(XBSequenceHeaderInfoKeysTest, ConcurrentFirstUse)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, so no thread makes the vector grow. Each one writes an
    // element of its own, and no lock is needed.
    std::vector<qsizetype> sizes(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &sizes] {
            // Odd threads ask for the DPX table and even ones for the ARI table, so four threads
            // compete for each. The index is captured by value because the loop goes on changing
            // its own.
            sizes[size_t(i)] = i % 2 ? XBDPXSequenceHeaderInfo::dpxNiceKeys().size()
                                     : XBARISequenceHeaderInfo::ariNiceKeys().size();
        });
    // Joining comes before the checks: it makes the threads' writes visible here, and a
    // std::thread destroyed while still joinable would end the process.
    for (std::thread& thread : threads)
        thread.join();
    // A table handed out while still being filled would show up as a size below 45 or 82.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(sizes[size_t(i)], i % 2 ? 45 : 82);
}

// Covers the getters on a dictionary that mixes good values with an "undef" text and a frame rate
// of 0, then on nearly empty ones.
TEST_F(XBSequenceHeaderInfosTest, DPXGetters)
{
    const QVariantMap first = {
        {"DPXBitDepth", 10}, {"DPXImageElementDescriptor", "RGB"}, {"DPXPixelsPerLine", 2048},
        {"DPXLinesPerImage", "undef"}, {"DPXTVFrameRate", 0.0f}, {"CodexScene", "12"}, {"CodexTake", "3"},
        {"CodexCameraId", "A"}, {"DPXSMPTETimecode", "01:00:00.00"}, {"DPXKeyCode", "KU 123456 7890+12"},
        {"DPXSMPTETimecodeDropFlag", "non drop"},
    };
    const auto info = xbDPXInfo(first);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->headerType(), 2);
    // The codec text joins the bit depth and the image element descriptor.
    EXPECT_EQ(info->codec(), "10bit RGB");
    // A rate of 0 is treated like an absent one, and 24 is reported in its place.
    EXPECT_EQ(info->clipFps(), 24);
    EXPECT_EQ(info->pixelWidth(), 2048);
    // The getter turns "undef" into an invalid value, while valueForKey still hands out the raw
    // text.
    EXPECT_FALSE(info->pixelHeight().isValid());
    EXPECT_EQ(info->valueForKey(QStringLiteral("DPXLinesPerImage")), "undef");
    EXPECT_EQ(info->scene(), "12");
    EXPECT_EQ(info->take(), "3");
    EXPECT_EQ(info->camera(), "A");
    EXPECT_FALSE(info->asa().isValid());
    EXPECT_FALSE(info->whitepointKelvin().isValid());
    // This is true although no time codes could be built from the rate of 0, as the check of
    // startTimecode further down shows. Callers therefore cannot take it as a promise that
    // startTimecode is non-null.
    EXPECT_TRUE(info->validTimecodeInfo());
    // The First keys read the plain keys of the first frame's dictionary: DPXSMPTETimecodeFirst
    // finds DPXSMPTETimecode. The Last keys need values of the last frame, which this info does
    // not have.
    EXPECT_EQ(info->valueForKey(QStringLiteral("DPXSMPTETimecodeFirst")), "01:00:00.00");
    EXPECT_EQ(info->valueForKey(QStringLiteral("DPXKeyCodeFirst")), "KU 123456 7890+12");
    EXPECT_FALSE(info->valueForKey(QStringLiteral("DPXKeyCodeLast")).isValid());
    EXPECT_FALSE(info->valueForKey(QStringLiteral("DPXSMPTETimecodeLast")).isValid());
    // valueForKey looks up header keys and does not fall back to the getter of the same name.
    EXPECT_FALSE(info->valueForKey(QStringLiteral("reelName")).isValid());
    // Index 7 lies beyond the three paths and -1 before them, yet the answers equal those for 0.
    // Dynamic keys give a fixed text whatever the frame, and the others give the value of the
    // first frame.
    for (const qint32 index : {0, 7, -1}) {
        EXPECT_EQ(info->headerValueForKey(QStringLiteral("DPXImageFileName"), index), "dynamic.dpx");
        EXPECT_EQ(info->headerValueForKey(QStringLiteral("DPXSMPTETimecode"), index), "aa:bb:cc.dd");
        EXPECT_EQ(info->headerValueForKey(QStringLiteral("DPXBitDepth"), index), 10);
        EXPECT_EQ(info->headerValueForKey(QStringLiteral("DPXKeyCodeFirst"), index), "KU 123456 7890+12");
    }
    // A TV frame rate of 0 builds no time codes: it is reported as a missing rate.
    EXPECT_TRUE(logged(QStringLiteral("KXDPXImageInfo doesn't contain fps!")));
    EXPECT_FALSE(info->startTimecode());

    EXPECT_EQ(xbDPXInfo({{"DPXTVFrameRate", 25.0f}})->clipFps(), 25.0f);
    const auto empty = xbDPXInfo({});
    // A bit depth that is present but invalid must read the same as one that is missing.
    EXPECT_EQ(empty->codec(), xbDPXInfo({{"DPXBitDepth", QVariant()}})->codec());
    EXPECT_FALSE(empty->pixelWidth().isValid());
    EXPECT_EQ(empty->clipFps(), 24);
}

// Pins where the reel name comes from in each mode, and that a failed search leaves exactly one
// message.
TEST_F(XBSequenceHeaderInfosTest, DPXReelNameModes)
{
    struct Row
    {
        const char* name;
        qint32 mode;
        QVariantMap first;
        QVariant reel;
        // nullptr means that nothing may be logged, which is checked as strictly as an expected
        // message.
        const char* message;
    };
    // Mode 0 tries reel name, input device and Codex reel in that order and passes over empty
    // texts. Modes 1, 2 and 3 look at just one of these and do not fall back: mode 1 gives no reel
    // although an input device is set. Mode 4 stands for an unknown mode, which gives an invalid
    // value without a message.
    const Row rows[] = {
        {"auto takes the reel", 0, {{"DPXReelName", "R1"}, {"DPXInputDevice", "Dev"}}, "R1", nullptr},
        {"auto skips an empty reel", 0, {{"DPXReelName", ""}, {"DPXInputDevice", "Dev"}}, "Dev", nullptr},
        {"auto falls back to Codex", 0, {{"DPXReelName", ""}, {"DPXInputDevice", ""}, {"CodexReel", "C1"}}, "C1", nullptr},
        {"auto without any", 0, {{"DPXReelName", ""}}, QVariant(), "couldn't find valid reel for mode KXDPXSequenceInfoReelNameModeAuto"},
        {"default", 1, {{"DPXReelName", "R1"}, {"DPXInputDevice", "Dev"}}, "R1", nullptr},
        {"default without", 1, {{"DPXInputDevice", "Dev"}}, QVariant(), "couldn't find valid reel for mode KXDPXSequenceInfoReelNameModeDefault"},
        {"input device", 2, {{"DPXReelName", "R1"}, {"DPXInputDevice", "Dev"}}, "Dev", nullptr},
        {"input device without", 2, {{"DPXReelName", "R1"}}, QVariant(), "couldn't find valid reel for mode KXDPXSequenceInfoReelNameModeInputDevice"},
        {"codex", 3, {{"DPXReelName", "R1"}, {"CodexReel", "C1"}}, "C1", nullptr},
        {"codex without", 3, {{"CodexReel", ""}}, QVariant(), "couldn't find valid reel for mode KXDPXSequenceInfoReelNameModeCodex"},
        {"other mode", 4, {{"DPXReelName", "R1"}}, QVariant(), nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto info = xbDPXInfo(row.first);
        // The mode is set on a finished info and takes effect at the next call of reelName.
        info->setReelNameMode(row.mode);
        // Building the info already logs messages about its missing time codes. Without clearing
        // them the exact count below would be wrong.
        appender->clearLog();
        EXPECT_EQ(info->reelName(), row.reel);
        EXPECT_EQ(appender->receivedLogStatements().size(), row.message ? 1 : 0);
        EXPECT_TRUE(!row.message || logged(QString::fromLatin1(row.message)));
    }
}

// A special slate text changes how the Codex values are used: the reel is read from the middle
// frame, and scene, take and camera are withheld.
TEST_F(XBSequenceHeaderInfosTest, DPXARRIRAWSlateTakesTheReelFromTheMiddleFrame)
{
    const QVariantMap first = {{"DPXSlateInfo", "S2:ARRIRAWSlate"}, {"CodexReel", "first"}, {"CodexScene", "1"},
                               {"CodexTake", "2"}, {"CodexCameraId", "A"}};
    const auto info = xbDPXInfo(first);
    // The middle frame brings a scene of its own, so the checks show that scene stays invalid even
    // where both frames have one.
    info->setMiddleImageInfo(QVariantMap{{"CodexReel", "middle"}, {"CodexScene", "9"}});
    EXPECT_EQ(info->valueForKey(QStringLiteral("CodexReel")), "middle");
    EXPECT_FALSE(info->scene().isValid());
    EXPECT_FALSE(info->take().isValid());
    EXPECT_FALSE(info->camera().isValid());
    // One character more in the slate text switches the special case off, and scene comes from the
    // first frame again. The text is thus compared as a whole, not by its beginning.
    QVariantMap other = first;
    other.insert(QStringLiteral("DPXSlateInfo"), QStringLiteral("S2:ARRIRAWSlate2"));
    EXPECT_EQ(xbDPXInfo(other)->scene(), "1");
}

// Reads the saved data with Python's plistlib, so that the format is confirmed by a second
// implementation, and then restores infos from it.
TEST_F(XBSequenceHeaderInfosTest, DataHoldsTheFirstImageInfoOnly)
{
    XB_REQUIRE_PYTHON();
    const auto info = xbDPXInfo({{"DPXCreator", "Korvane"}, {"DPXBitDepth", 10}, {"DPXTVFrameRate", 25.0f}});
    const QByteArray data = info->data();
    ASSERT_FALSE(data.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("info.plist"));
    {
        // The inner block closes the file and flushes its buffer before Python opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Printing the sorted keys of the outer dictionary shows that FirstImageInfo is the sole entry
    // and that nothing about the paths or the last frame is saved.
    const XBPythonResult result = xbRunPython(
        QStringLiteral("import plistlib,sys\n"
                       "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                       "print(type(d).__name__, sorted(d), d['FirstImageInfo']['DPXCreator'], d['FirstImageInfo']['DPXBitDepth'])"),
        {path});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output.trimmed(), "dict ['FirstImageInfo'] Korvane 10");
    // The class is chosen by its name as text and the result comes back as the base type, so
    // headerType is what confirms that the right subclass was made.
    const XBHeaderInfoRef restored = XBHeaderInfo::headerInfoWithSubclassName(QStringLiteral("XBDPXSequenceHeaderInfo"), data);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->headerType(), 2);
    // The saved dictionary has a bit depth but no element descriptor, and the missing part appears
    // in the text as (null).
    EXPECT_EQ(restored->codec(), "10bit (null)");
    const XBHeaderInfoRef ari = XBHeaderInfo::headerInfoWithSubclassName(
        QStringLiteral("XBARISequenceHeaderInfo"), xbARIInfo({{"ARIClipInfoReelName", "A001"}})->data());
    ASSERT_TRUE(ari);
    EXPECT_EQ(ari->headerType(), 3);
    EXPECT_EQ(ari->reelName(), "A001");
}

// Restored data can hold both the first and the last frame, which is what it takes to get a start
// and an end time code.
TEST_F(XBSequenceHeaderInfosTest, RestoredTimecodes)
{
    XB_REQUIRE_PYTHON();
    // The last frame carries a time code alone. The checks on drop below show that its drop flag
    // is taken from the first frame.
    const QByteArray dpxData = xbPlistFromPython(
        R"({"FirstImageInfo": {"DPXSMPTETimecodeDropFlag": "drop", "DPXTVFrameRate": 29.97,
            "DPXSMPTETimecode": "01:00:00.00"}, "LastImageInfo": {"DPXSMPTETimecode": "01:00:10.00"}})");
    ASSERT_FALSE(dpxData.isEmpty());
    auto dpx = XBHeaderInfo::headerInfoWithData<XBDPXSequenceHeaderInfo>(dpxData);
    ASSERT_TRUE(dpx);
    // Both pointers are null when no time codes could be built, so they are asserted before use.
    ASSERT_TRUE(dpx->startTimecode());
    ASSERT_TRUE(dpx->endTimecodeInclusive());
    EXPECT_EQ(dpx->startTimecode()->timecodeString(), "01:00:00.00");
    EXPECT_EQ(dpx->endTimecodeInclusive()->timecodeString(), "01:00:10.00");
    // The rate comes out of the property list as a double and is kept as a float, hence a
    // comparison with tolerance.
    EXPECT_FLOAT_EQ(dpx->startTimecode()->fps(), 29.97f);
    EXPECT_TRUE(dpx->startTimecode()->drop());
    EXPECT_TRUE(dpx->endTimecodeInclusive()->drop());
    EXPECT_EQ(dpx->valueForKey(QStringLiteral("DPXSMPTETimecodeLast")), "01:00:10.00");

    const QByteArray ariData = xbPlistFromPython(
        R"({"FirstImageInfo": {"ARICameraDataInfoMasterTCDrop": "non drop", "ARICameraDataInfoMasterTCFPS": 25,
            "ARICameraDataInfoMasterTC": "10:00:00.00"}, "LastImageInfo": {"ARICameraDataInfoMasterTC": "10:00:04.24"}})");
    auto ari = XBHeaderInfo::headerInfoWithData<XBARISequenceHeaderInfo>(ariData);
    ASSERT_TRUE(ari);
    ASSERT_TRUE(ari->startTimecode());
    EXPECT_EQ(ari->startTimecode()->timecodeString(), "10:00:00.00");
    EXPECT_EQ(ari->endTimecodeInclusive()->timecodeString(), "10:00:04.24");
    // From 10:00:00.00 to 10:00:04.24 are 4 * 25 + 24 = 124 frames. The end is inclusive, so a
    // clip of this span has 125.
    EXPECT_EQ(ari->endTimecodeInclusive()->frame() - ari->startTimecode()->frame(), 124);
    EXPECT_FLOAT_EQ(ari->startTimecode()->fps(), 25.0f);
    EXPECT_FALSE(ari->startTimecode()->drop());

    // A header info of the type given by the pointer, from the dictionary, without time codes
    // and with the message.
    const auto expectNoTimecodes = [&](auto* type, const char* dictionary, const char* message) {
        using Info = std::remove_pointer_t<decltype(type)>;
        // The pointer argument serves just to pass a type to the lambda; it is null and never
        // dereferenced. Clearing the log ensures that the message found below comes from this
        // restore and not from an earlier one.
        appender->clearLog();
        const auto info = XBHeaderInfo::headerInfoWithData<Info>(xbPlistFromPython(dictionary));
        ASSERT_TRUE(info);
        EXPECT_FALSE(info->startTimecode());
        EXPECT_FALSE(info->endTimecodeInclusive());
        EXPECT_TRUE(logged(QString::fromLatin1(message)));
    };
    // A master rate of 0 is no rate: no time codes, the fps message.
    expectNoTimecodes(static_cast<XBARISequenceHeaderInfo*>(nullptr),
                      R"({"FirstImageInfo": {"ARICameraDataInfoMasterTCDrop": "non drop", "ARICameraDataInfoMasterTCFPS": 0,
            "ARICameraDataInfoMasterTC": "10:00:00.00"}, "LastImageInfo": {"ARICameraDataInfoMasterTC": "10:00:04.24"}})",
                      "ARI doesn't contain fps!");

    // Frames after a colon count as after a full stop (an hour is 90000 frames at 25); a text of
    // no timecode form gives no time codes and says so, never frame 0.
    auto colons = XBHeaderInfo::headerInfoWithData<XBDPXSequenceHeaderInfo>(xbPlistFromPython(
        R"({"FirstImageInfo": {"DPXSMPTETimecodeDropFlag": "non drop", "DPXTVFrameRate": 25,
            "DPXSMPTETimecode": "01:00:00:00"}, "LastImageInfo": {"DPXSMPTETimecode": "01:00:10:00"}})"));
    // The end lies 10 seconds later, and 10 * 25 = 250 frames give 90250. The pointers are tested
    // from left to right, so a null info is not dereferenced.
    ASSERT_TRUE(colons && colons->startTimecode() && colons->endTimecodeInclusive());
    EXPECT_EQ(colons->startTimecode()->frame(), 90000);
    EXPECT_EQ(colons->endTimecodeInclusive()->frame(), 90250);
    // Just the start has an unreadable form here, yet the end time code must be missing as well:
    // the two are built together or not at all.
    expectNoTimecodes(static_cast<XBDPXSequenceHeaderInfo*>(nullptr),
                      R"({"FirstImageInfo": {"DPXSMPTETimecodeDropFlag": "non drop", "DPXTVFrameRate": 25,
            "DPXSMPTETimecode": "01-00-00-00"}, "LastImageInfo": {"DPXSMPTETimecode": "01:00:10:00"}})",
                      "No time codes");
}

// An info built from a first frame alone reports each missing ingredient of its time codes with
// its own message.
TEST_F(XBSequenceHeaderInfosTest, TimecodeMessagesOfAHeaderInfoFromAClip)
{
    appender->clearLog();
    const auto dpx = xbDPXInfo({{"DPXSMPTETimecodeDropFlag", "non drop"}, {"DPXTVFrameRate", 25.0f},
                                {"DPXSMPTETimecode", "01:00:00.00"}});
    // Drop flag, rate and start are given, so the missing end is the one thing reported. The start
    // time code is withheld too, although its text was usable.
    EXPECT_EQ(appender->receivedLogStatements().size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("KXDPXImageInfo doesn't contain end tc!")));
    EXPECT_FALSE(dpx->startTimecode());
    appender->clearLog();
    // With an empty dictionary the checks do not stop at the first gap: four messages are
    // expected, one for each ingredient.
    const auto none = xbDPXInfo({});
    for (const char* message : {"KXDPXImageInfo doesn't contain drop flag!", "KXDPXImageInfo doesn't contain fps!",
                                "KXDPXImageInfo doesn't contain start tc!", "KXDPXImageInfo doesn't contain end tc!"})
        EXPECT_TRUE(logged(QString::fromLatin1(message))) << message;
    EXPECT_EQ(appender->receivedLogStatements().size(), 4);
    appender->clearLog();
    const auto ari = xbARIInfo({{"ARICameraDataInfoMasterTCDrop", "drop"}, {"ARICameraDataInfoMasterTCFPS", 24.0f},
                                {"ARICameraDataInfoMasterTC", "10:23:45.12"}});
    // The ARI info follows the same rule with its master time code, and its message has a
    // different prefix.
    EXPECT_EQ(appender->receivedLogStatements().size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("ARI doesn't contain end tc!")));
    EXPECT_FALSE(ari->endTimecodeInclusive());
}

// Covers the getters on a well filled header, a sparse one and an empty one.
TEST_F(XBSequenceHeaderInfosTest, ARIGetters)
{
    const auto v3 = xbARIInfo({{"ARIHeaderVersion", 3}, {"ARICameraDataInfoSensorFps", 23.976f},
                               {"ARIClipInfoReelName", "A001"}, {"ARIClipInfoSceneName", "12"},
                               {"ARIClipInfoTakeName", "3"}, {"ARICameraDataInfoCameraCharacter", "B"},
                               {"ARIImageDataInfoWidth", 2880}, {"ARIImageDataInfoHeight", 1620},
                               {"ARIImageContentInfoExposureIndex", 800}, {"ARIImageContentInfoWhiteBalance", 5600}});
    EXPECT_EQ(v3->headerType(), 3);
    // The clip rate is the sensor rate. The exact comparison works because the same float value
    // goes in and comes out.
    EXPECT_EQ(v3->clipFps(), 23.976f);
    EXPECT_EQ(v3->reelName(), "A001");
    EXPECT_EQ(v3->scene(), "12");
    EXPECT_EQ(v3->take(), "3");
    EXPECT_EQ(v3->camera(), "B");
    EXPECT_EQ(v3->pixelWidth(), 2880);
    EXPECT_EQ(v3->pixelHeight(), 1620);
    EXPECT_EQ(v3->asa(), 800);
    EXPECT_EQ(v3->whitepointKelvin(), 5600);
    EXPECT_EQ(v3->codec(), "ARRIRAW");
    EXPECT_TRUE(v3->validTimecodeInfo());
    // Asking by frame index gives an invalid value here, even though reelName knows the reel. The
    // DPX info, in contrast, answers such a request from its first frame.
    EXPECT_FALSE(v3->headerValueForKey(QStringLiteral("ARIClipInfoReelName"), 0).isValid());

    const auto v1 = xbARIInfo({{"ARIHeaderVersion", 1}, {"ARIClipInfoTakeName", "7"}, {"ARICameraDataInfoProjectFps", 25}});
    // A project rate is present but is not used in place of the missing sensor rate, and there is
    // no default either, unlike the 24 of the DPX info.
    EXPECT_FALSE(v1->clipFps().isValid());
    EXPECT_FALSE(v1->reelName().isValid());
    EXPECT_EQ(v1->take(), "7");

    // An empty dictionary still makes a usable info. The codec is a fixed text that needs no
    // header value, while the width stays invalid.
    const auto wrongMagic = xbARIInfo({});
    ASSERT_TRUE(wrongMagic);
    EXPECT_EQ(wrongMagic->codec(), "ARRIRAW");
    EXPECT_FALSE(wrongMagic->pixelWidth().isValid());
}

} // namespace
