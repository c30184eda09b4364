/*
 * Turns the metadata map of a QuickTime movie into named header values, start and end time codes
 * and a list of auxiliary keys. initWithDictionary() passes the map to the base class and then
 * derives the time codes from it; the auxiliary keys are worked out when auxKeys() first needs
 * them and are kept. One static table supplies both the key order and the display names. The time
 * codes and the kept key list are read and written under mFieldMutex.
 */
#include "mediafiles/XBQTMovieHeaderInfo.h"

#include "platform/core/KPFormat.h"
#include "utilities/timecode/KUTimecode.h"
#include "utilities/timecode/KUTimecodeText.h"
#include "mediafiles/XBLog.h"

#include <cmath>

XB_REGISTER_HEADER_INFO(XBQTMovieHeaderInfo);

namespace {

struct XBQTKeyTable
{
    // Holds the table order, which niceKeys cannot: a QVariantMap sorts by key.
    QStringList keys;
    QVariantMap niceKeys;
};

const XBQTKeyTable& xbQTKeyTable()
{
    // A function-local static is initialised once even when several threads come here first, so
    // the accessors can hand out references to it without a lock.
    static const XBQTKeyTable table = [] {
        static const char* const rows[][2] = {
            {"QTWidth", "QT Width"},
            {"QTHeight", "QT Height"},
            {"QTMediaFPS", "QT Media Framerate"},
            {"QTSourceTimecodeStart", "QT Source TC Start"},
            {"QTSourceTimecodeDropFlag", "QT Source TC Drop Flag"},
            {"QTSourceTimecodeFramerate", "QT Source TC Framerate"},
            {"QTSourceReel", "QT Source Reel"},
            {"QTDurationFrames", "QT Duration In Frames"},
            {"QTCodec4Char", "QT Codec Short Name"},
            {"QTCodecName", "QT Codec Name"},
            {"QTFormatSummary", "QT Format Summary"},
            {"QTDisplayName", "QT Display Name"},
            {"QTHasAperture", "QT Has Aperture"},
            {"QTApertureClean", "QT Aperture Clean"},
            {"QTApertureProduction", "QT Aperture Production"},
            {"QTApertureEncodedPixels", "QT Aperture Encoded"},
            {"QTApertureClassic", "QT Aperture Classic"},
            {"QTCopyright", "QT Copyright"},
            {"QTFileName", "QT FileName"},
            {"QTApertureMode", "QT ApertureMode"},
            {"QTHasAudio", "QT HasAudio"},
            {"QTCreateDate", "QT CreateDate"},
            {"com.apple.quicktime.album", "com.apple.quicktime.album"},
            {"QTApertureProductionSize", "QT Aperture Production Size"},
            {"QTApertureEncodedPixelsSize", "QT Aperture Encoded Pixels Size"},
            {"QTApertureCleanSize", "QT Aperture Clean Size"},
            {"QTApertureClassicSize", "QT Aperture Classic Size"},
        };
        XBQTKeyTable t;
        for (const auto& row : rows) {
            t.keys.append(QString::fromLatin1(row[0]));
            t.niceKeys.insert(QString::fromLatin1(row[0]), QString::fromLatin1(row[1]));
        }
        return t;
    }();
    return table;
}

} // namespace

const QStringList& XBQTMovieHeaderInfo::qtKeys()
{
    return xbQTKeyTable().keys;
}

const QVariantMap& XBQTMovieHeaderInfo::qtNiceKeys()
{
    return xbQTKeyTable().niceKeys;
}

void XBQTMovieHeaderInfo::initWithDictionary(const QVariantMap& dictionary)
{
    XBMovieHeaderInfo::initWithDictionary(dictionary);
    // Has to follow the base call, because createTimecodes() reads its three values through
    // metadataValue().
    createTimecodes();
}

qint32 XBQTMovieHeaderInfo::headerDuration() const
{
    const QVariant value = metadataValue(QStringLiteral("QTDurationFrames"));
    return value.isValid() ? qint32(value.toLongLong()) : 0;
}

void XBQTMovieHeaderInfo::createTimecodes()
{
    const QVariant dropValue = metadataValue(QStringLiteral("QTSourceTimecodeDropFlag"));
    const QVariant rateValue = metadataValue(QStringLiteral("QTSourceTimecodeFramerate"));
    const QVariant startValue = metadataValue(QStringLiteral("QTSourceTimecodeStart"));
    // The first missing key is logged and ends the method; time codes set before stay as they are.
    for (const auto& [key, value] : {std::pair{"QTSourceTimecodeDropFlag", &dropValue},
                                     std::pair{"QTSourceTimecodeFramerate", &rateValue},
                                     std::pair{"QTSourceTimecodeStart", &startValue}}) {
        if (!value->isValid()) {
            XB_LOG_ERROR(kpFormat("No time codes: the metadata has no %s.", key));
            return;
        }
    }
    // Only the text "drop" means drop frame; a boolean true or a number counts as non-drop.
    const bool drop = dropValue.typeId() == QMetaType::QString && dropValue.toString() == QLatin1String("drop");
    const float fps = rateValue.toFloat();
    // Text that is no number converts to 0 and is refused here, as are negative, infinite and NaN
    // rates.
    if (!std::isfinite(fps) || !(fps > 0)) {
        XB_LOG_ERROR(kpFormat("No time codes: the frame rate %@ is not usable.", rateValue));
        return;
    }
    if (!KUTimecodeText::isPlainTimecode(startValue.toString())) {
        XB_LOG_ERROR(kpFormat("No time codes: the start %@ is no time code text.", startValue));
        return;
    }
    auto start = std::make_shared<KUTimecode>(startValue.toString(), fps, drop);
    // The end is the last frame itself: a start at frame 100 with 50 frames ends at 149, hence the
    // minus 1.
    auto end = std::make_shared<KUTimecode>(start->frame() + qint64(headerDuration()) - 1, fps, drop);
    // The objects are complete before the lock is taken, so the mutex covers just the two
    // assignments.
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mStartTimecode = start;
    mEndTimecodeInclusive = end;
}

QStringList XBQTMovieHeaderInfo::auxKeys() const
{
    {
        // The inner scope frees the mutex before updateAuxKeyInfo(), which locks it itself; a
        // std::mutex must not be locked twice by one thread. Two threads may both do the
        // computing, and the later result is kept.
        std::lock_guard<std::mutex> lock(mFieldMutex);
        if (mAuxKeys)
            return *mAuxKeys;
    }
    updateAuxKeyInfo();
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mAuxKeys.value_or(QStringList());
}

void XBQTMovieHeaderInfo::updateAuxKeyInfo() const
{
    const QVariantMap dictionary = metadata().value_or(QVariantMap());
    // The keys of the class tables (a subclass adds its own) are no auxiliary keys.
    const QVariantMap classKeys = niceKeys();
    QStringList out;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        if (!classKeys.contains(it.key()))
            out.append(it.key());
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mAuxKeys = out;
}

std::shared_ptr<KUTimecode> XBQTMovieHeaderInfo::startTimecode() const
{
    // Returns a further owner, so the time code stays alive for the caller after a setter replaces
    // the field. It is null until createTimecodes() succeeds or a time code is set.
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mStartTimecode;
}

void XBQTMovieHeaderInfo::setStartTimecode(const std::shared_ptr<KUTimecode>& timecode)
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mStartTimecode = timecode;
}

std::shared_ptr<KUTimecode> XBQTMovieHeaderInfo::endTimecodeInclusive() const
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    return mEndTimecodeInclusive;
}

void XBQTMovieHeaderInfo::setEndTimecodeInclusive(const std::shared_ptr<KUTimecode>& timecode)
{
    std::lock_guard<std::mutex> lock(mFieldMutex);
    mEndTimecodeInclusive = timecode;
}
