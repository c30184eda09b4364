/*
 * Tells whether a codec is present by asking the codec registry for components with its
 * four-character tag; 'xd5e' is looked up as a compressor and 'xfz1' as a decompressor.
 */
#include "platform/rendering/KRCodecManager.h"

#include "platform/media/KPCodecRegistry.h"

namespace {
constexpr quint32 kKRCodecXD5E = 0x78643565; // 'xd5e'
constexpr quint32 kKRCodecXFZ1 = 0x78667A31; // 'xfz1'
} // namespace

bool KRCodecManager::isAppleXDCAMCodecInstalled()
{
    return !KPCodecRegistry::components(KPCodecRegistry::KPImageCompressorType, kKRCodecXD5E).isEmpty();
}

bool KRCodecManager::isCanonXDCAMCodecInstalled()
{
    return !KPCodecRegistry::components(KPCodecRegistry::KPImageDecompressorType, kKRCodecXFZ1).isEmpty();
}
