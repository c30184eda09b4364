/*
 * Gives a new header R, G, B channels and a default neutral.
 */
#include "decoders/cinemadng/DNGprocessor/cd_openEXRHeaderInfo.h"

openEXRHeaderInfo::openEXRHeaderInfo()
{
    channels = {channelInfo{"R"}, channelInfo{"G"}, channelInfo{"B"}};
    adoptedNeutral = v2f(0.32168f, 0.33767f);
}
