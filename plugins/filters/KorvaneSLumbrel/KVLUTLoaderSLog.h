#pragma once

#include "plugins/filters/common/KVLUTFiles.h"

// The S-Log2 curves: the default in the unit, then the "SLogToneMapping" folders.
class KVLUTLoaderSLog
{
public:
    static KVToneMapLUTLoader& shared();
    static std::shared_ptr<KPImage> lut1DImageForSLog() { return shared().fixedImage(); }
    // The 32 × 32 float image over 1024 RGBA float entries (16384 bytes); null for other lengths.
    static std::shared_ptr<KPImage> imageFor1DLutFromData(const QByteArray& data);
    static void registerClassOperations(KPFilterRegistry* registry);
};
