#pragma once

#include "plugins/filters/common/KVLUTFiles.h"

// The ALEXA look's tone-map LUTs: the default in the unit, then the "AlexaToneMapping" folders.
class KVLUTLoaderFennick
{
public:
    static KVToneMapLUTLoader& shared();
    static std::shared_ptr<KPImage> lut1DImageForFennickPhotometric() { return shared().fixedImage(); }
    static void registerClassOperations(KPFilterRegistry* registry);
};
