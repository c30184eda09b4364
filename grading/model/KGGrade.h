#pragma once

#include "platform/store/KPManagedObject.h"

#include <QSizeF>
#include <QVariantMap>

class QImage;

// A grade kept in an object-graph store whose entity names this class: it answers a thumbnail
// for grade lists, read from the file at its "thumbnailPath" attribute, fitted into the
// 180 × 82 point box keeping its shape, and marked with "hqindicator.png" at half strength when
// its "highQuality" attribute is true. Both attributes belong to the entity, not the class.
class KGGrade : public KPManagedObject
{
    KP_OBJECT(KGGrade)
public:
    static constexpr double kThumbnailWidth = 180.0;
    static constexpr double kThumbnailHeight = 82.0;
    // The indicator's distance from the thumbnail's right and bottom edges, in points.
    static constexpr int kIndicatorMargin = 5;

    // Made anew on every call; null when no image can be read from "thumbnailPath" or it has a
    // side of 0. Its pixel size is the fitted size rounded to whole pixels (at least 1).
    QImage thumbnail() const;
    // The thumbnail is always computed: this does nothing.
    void setThumbnail(const QImage& image);

    // The size an image of the given size takes in the thumbnail box: the largest that fits
    // inside 180 × 82 with the same shape; empty for an image with a side of 0.
    static QSizeF thumbnailSizeForImageSize(const QSizeF& size);
    // An image fitted and, when highQuality is set, marked as thumbnail() does it; null for a
    // null image or one with a side of 0.
    static QImage thumbnailForImage(const QImage& image, bool highQuality);
    // The indicator image of the library's resources.
    static QImage highQualityIndicator();

    QVariantMap properties;
    float mRating = 0.0f;
};
