/*
 * Converts between time scales and KQFrameRate objects.
 */
#include "quicktime/32/KUQuicktime.h"

KQFrameRateRef KUQuicktime::initWithTimeScale(qint32 timeScale, bool drop)
{
    qint32 type = 0;
    switch (timeScale) {
    // The drop flag picks the type where a scale has two. Whole rates match by their bare number,
    // so 25 gives type 1 but 2500 falls through to type 0.
    case 23976: type = drop ? 4 : 6; break;
    case 24: type = 0; break;
    case 25: type = 1; break;
    case 30000: type = drop ? 5 : 7; break;
    case 30: type = 2; break;
    case 5994: type = drop ? 8 : 9; break;
    case 60: type = 3; break;
    default: break;
    }
    KQFrameRateRef rate = KQFrameRate::frameRateWithType(type);
    rate->setDrop(drop);
    rate->loadValues();
    return rate;
}

qint32 KUQuicktime::quickTimeTimeScale(const KQFrameRate& rate)
{
    return rate.coreMediaTimeScale();
}

qint64 KUQuicktime::quickTimeFrameDuration(const KQFrameRate& rate)
{
    return rate.coreMediaFrameDuration();
}
