#include "grading/model/KGGrade.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cmath>

KP_REGISTER_CLASS(KGGrade, KPManagedObject);

namespace {

// An attribute of the entity by key; null when the entity has no such attribute, so that a
// model without the key reads as if it were unset.
QVariant gradeAttribute(const KGGrade& grade, const QString& key)
{
    const KPEntityDescription* entity = grade.entity();
    if (!entity || !entity->attributeNamed(key))
        return {};
    return grade.valueForKey(key);
}

} // namespace

QSizeF KGGrade::thumbnailSizeForImageSize(const QSizeF& size)
{
    if (!(size.width() > 0.0) || !(size.height() > 0.0))
        return {};
    const double ratio = size.height() / size.width();
    if (ratio > kThumbnailHeight / kThumbnailWidth)
        return {kThumbnailHeight / ratio, kThumbnailHeight};
    return {kThumbnailWidth, kThumbnailWidth * ratio};
}

QImage KGGrade::highQualityIndicator()
{
    return QImage(QStringLiteral(":/grading/images/hqindicator.png"));
}

QImage KGGrade::thumbnail() const
{
    const QString path = gradeAttribute(*this, QStringLiteral("thumbnailPath")).toString();
    // Only a regular file: a folder reads as nothing and a pipe would block the caller.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    // The reader keeps Qt's allocation limit, so a damaged or hostile file cannot ask for
    // gigabytes.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return thumbnailForImage(image, gradeAttribute(*this, QStringLiteral("highQuality")).toBool());
}

QImage KGGrade::thumbnailForImage(const QImage& image, bool highQuality)
{
    const QSizeF fitted = thumbnailSizeForImageSize(QSizeF(image.size()));
    if (fitted.isEmpty())
        return {};
    const QSize pixels(std::max(1, int(std::lround(fitted.width()))), std::max(1, int(std::lround(fitted.height()))));
    QImage thumbnail = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                           .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!highQuality)
        return thumbnail;
    const QImage indicator = highQualityIndicator();
    if (!indicator.isNull()) {
        QPainter painter(&thumbnail);
        painter.setOpacity(0.5);
        painter.drawImage(QPoint(thumbnail.width() - (indicator.width() + kIndicatorMargin),
                                 thumbnail.height() - (indicator.height() + kIndicatorMargin)),
                          indicator);
    }
    return thumbnail;
}

void KGGrade::setThumbnail(const QImage&) {}
