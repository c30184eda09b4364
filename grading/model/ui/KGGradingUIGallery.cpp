#include "grading/model/ui/KGGradingUIGallery.h"

#include "grading/model/KGGrade.h"
#include "platform/ui/KPGallery.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// A 1920 × 1080 test card: seven colour bars over a grey ramp and a black-to-white strip.
QImage gradingTestCard()
{
    QImage card(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&card);
    const QColor bars[7] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                            QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191)};
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRect(i * 1920 / 7, 0, (i + 1) * 1920 / 7 - i * 1920 / 7, 720), bars[i]);
    for (int x = 0; x < 1920; x += 40) {
        const int level = x * 255 / 1919;
        painter.fillRect(QRect(x, 720, 40, 360), QColor(level, level, level));
    }
    return card;
}

QLabel* gradingCaption(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, 180, 18);
    return label;
}

QWidget* gradeThumbnailPage()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    page->setPalette(palette);
    const QImage card = gradingTestCard();
    const struct
    {
        bool highQuality;
        const char* caption;
    } variants[2] = {{false, "1920 × 1080"}, {true, "1920 × 1080, high quality"}};
    for (int i = 0; i < 2; ++i) {
        const int left = 20 + i * 200;
        auto* image = new QLabel(page);
        image->setObjectName(variants[i].highQuality ? QStringLiteral("highQualityThumbnail") : QStringLiteral("thumbnail"));
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(QPixmap::fromImage(KGGrade::thumbnailForImage(card, variants[i].highQuality)));
        image->setGeometry(left, 20, int(KGGrade::kThumbnailWidth), int(KGGrade::kThumbnailHeight));
        gradingCaption(page, QString::fromUtf8(variants[i].caption), left, 110);
    }
    return page;
}

} // namespace

void kgRegisterGradingUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("grading.grade-thumbnail"), QSize(420, 140),
                     QStringLiteral("a 1920 × 1080 test card as grade thumbnail, without and with the HQ indicator"),
                     gradeThumbnailPage});
}
