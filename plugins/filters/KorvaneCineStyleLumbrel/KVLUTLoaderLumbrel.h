#pragma once

#include "platform/image/KPImage.h"

#include <QString>
#include <atomic>
#include <memory>

class KPFilterRegistry;

// The CineStyle S-curve of the unit and the one-column curve files.
class KVLUTLoaderLumbrel
{
public:
    // The unit's S-curve image, read once ("S-curve_for_CineStyle").
    static std::shared_ptr<KPImage> lut1DImageForCineStyleLumbrel();
    // 1024 lines of 0 … 1023 as a 32 × 32 image; 256 lines of 0 … 255 as 16 × 16.
    static std::shared_ptr<KPImage> imageForRAWLut10bitFromPath(const QString& path);
    static std::shared_ptr<KPImage> imageForRAWLut8bitFromPath(const QString& path);
    static int fileReadCount();
    static void registerClassOperations(KPFilterRegistry* registry);
};
