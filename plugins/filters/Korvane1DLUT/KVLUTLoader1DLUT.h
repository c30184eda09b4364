#pragma once

#include "platform/image/KPImage.h"

#include <QByteArray>
#include <memory>

class KPFilterRegistry;

// The 1D LUT filter's table image: 1024 floats in memory as a 32 × 32 16-bit image.
class KVLUTLoader1DLUT
{
public:
    // Null (logged) for data of any length but 4096 bytes; floats outside 0 … 1 are clamped.
    static std::shared_ptr<KPImage> imageForOneChannel10BitFloatLUTData(const QByteArray& data);
    static void registerClassOperations(KPFilterRegistry* registry);
};
