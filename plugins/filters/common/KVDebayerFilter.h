#pragma once

// What the two debayer units share: an image input and "inputBayerPattern" (0, 1 or 2, 0 by
// default) that picks a sample's (x, y) place in the 2 × 2 cell from the unit's table.

#include "platform/image/KPFilter.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImage.h"

#include <QString>
#include <QVariant>
#include <memory>

class KVDebayerFilter : public KPFilter
{
public:
    KVDebayerFilter(const QString& name, const int (&offsets)[3][2]);

    void setDefaults() override;

protected:
    std::shared_ptr<KPImage> makeOutputImage() const final;
    // The demosaicked input (finite, not empty) for the pattern's offsets in the unit's table.
    virtual std::shared_ptr<KPImage> demosaic(const std::shared_ptr<KPImage>& input, int offsetX, int offsetY) const = 0;

private:
    const int (&mOffsets)[3][2];
};

// Registers a debayer unit's filter and its "patternOffsetsForPattern:" class operation.
void kvRegisterDebayerFilter(KPFilterRegistry* registry, const QString& name, KPFilterRegistry::Factory factory,
                             const int (&offsets)[3][2]);
