/*
 * Maps a frame rate to a time scale and a frame duration through one table, so both numbers for a
 * rate come from the same row, and converts a track's fixed-point size to a QSizeF.
 */
#include "quicktime/32/KQTimeHelper.h"

#include "platform/media/KPTrack.h"

namespace {

struct KQTimeHelperRow
{
    qint32 timeScale;
    qint64 frameDuration;
};

// Scale divided by duration gives the rate: 30000 / 1001 is about 29.97. Whole rates must match
// exactly, fractional ones fall in an open range. Anything else, NaN included, gives 0 and 0, so
// check before dividing.
KQTimeHelperRow kqTimeHelperRow(float r)
{
    if (r == 60.0f)
        return {6000, 100};
    if (r > 59.9f && r < 60.0f)
        return {5994, 100};
    if (r == 50.0f)
        return {5000, 100};
    if (r == 30.0f)
        return {3000, 100};
    if (r > 29.9f && r < 30.0f)
        return {30000, 1001};
    if (r == 25.0f)
        return {2500, 100};
    if (r == 24.0f)
        return {2400, 100};
    if (r > 23.9f && r < 24.0f)
        return {23976, 1000};
    return {0, 0};
}

} // namespace

qint32 KQTimeHelper::timeScaleForFPS(float fps)
{
    return kqTimeHelperRow(fps).timeScale;
}

qint64 KQTimeHelper::frameDurationForFPS64bit(float fps)
{
    return kqTimeHelperRow(fps).frameDuration;
}

qint32 KQTimeHelper::frameDurationForFPS32bit(float fps)
{
    return qint32(quint32(quint64(frameDurationForFPS64bit(fps))));
}

bool KQTimeHelper::isValidTimeScale(qint32 timeScale)
{
    // These are the scales of the table above; a new row needs its scale here too.
    switch (timeScale) {
    case 2400: case 2500: case 3000: case 5000: case 5994: case 6000: case 23976: case 30000:
        return true;
    default:
        return false;
    }
}

bool KQTimeHelper::isValidTimeValue(qint64)
{
    return false;
}

QSizeF GetTrackSize(const std::shared_ptr<KPTrack>& track)
{
    // The default QSizeF is -1 by -1, not 0 by 0.
    if (!track)
        return {};
    return QSizeF(double(float(track->width()) / 65536.0f), double(float(track->height()) / 65536.0f));
}
