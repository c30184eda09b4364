/*
 * Builds sample widgets for a gallery with fixed titles, colours, counts and sizes, so that a
 * page's input is the same on every run. The registration function at the end hands the gallery a
 * name, a size, a description and a maker function for each of the three pages built here. It then
 * passes the same gallery on to the other shell and ingest registration functions, which makes it
 * the single entry point for them all. The makers take no arguments and return widgets without a
 * parent, so ownership goes to whoever calls them.
 */
#include "app/shell/KXAppShellGallery.h"

#include "app/ingest/KXIngestGallery.h"
#include "app/shell/KXActionTargetQuickLookGallery.h"
#include "app/shell/KXBadgeDrawing.h"
#include "app/shell/KXCommandMenusGallery.h"
#include "app/shell/KXControlColors.h"
#include "app/shell/KXDisplayTabBarButton.h"
#include "app/shell/KXFastUserInfoHUDGallery.h"
#include "app/shell/KXMainWindowGallery.h"
#include "app/shell/KXPreferencesGallery.h"
#include "app/shell/KXPreferencesLUTServiceRows.h"
#include "app/shell/KXShellPeripheryGallery.h"
#include "app/shell/KXSmartFolderGallery.h"
#include "app/shell/KXTabBarBackgroundBox.h"
#include "app/shell/PieChartView.h"
#include "platform/ui/KPGallery.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
QImage kxGalleryTabIcon(const QColor& color)
{
    // A new QImage holds uninitialised pixels, so the transparent fill has to come before the disc
    // is drawn. The 14-point disc starts at 1, which leaves a one-pixel rim for its smoothed edge.
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    return icon;
}

QWidget* kxTabBarPage()
{
    auto* box = new KXTabBarBackgroundBox;
    auto* layout = new QHBoxLayout(box);
    // The height adds up to the registered page: 6 above, 34 for a button and 2 below make 42.
    // Across, three buttons of 56 and two margins of 8 take 184 of the 200, leaving 16 for the two
    // gaps.
    layout->setContentsMargins(8, 6, 8, 2);
    int index = 0;
    for (const char* title : {"Info", "Metadata", "Grade"}) {
        auto* button = new KXDisplayTabBarButton;
        button->setText(QString::fromLatin1(title));
        button->setImage(kxGalleryTabIcon(QColor(90, 90, 90)));
        button->setAlternateImage(kxGalleryTabIcon(QColor(30, 90, 200)));
        button->setFixedSize(56, 34);
        // The index runs 0, 1, 2, so only "Metadata" is checked; the page's description relies on
        // this.
        button->setChecked(index++ == 1);
        layout->addWidget(button);
    }
    return box;
}

QWidget* kxPieChartPage()
{
    auto* view = new PieChartView;
    // The two values add up to 1, a whole circle.
    view->setSegments({KXPieChartViewSegment::segmentWithValue(0.25, QColor(220, 90, 40)),
                       KXPieChartViewSegment::segmentWithValue(0.75, QColor(60, 130, 210))});
    view->setStartAngle(90);
    view->setBorderWidth(2);
    view->setBorderColor(QColor(40, 40, 40));
    // Qt fills the widget from its palette before painting only with this flag set; the white
    // palette below would otherwise not reach the area around the pie.
    view->setAutoFillBackground(true);
    view->setPalette(QPalette(Qt::white));
    return view;
}

class KXGalleryBadges : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(240, 240, 240));
        qreal x = 8;
        for (const int count : {1, 42, 1000, -3}) {
            const QSizeF size = KXBadgeDrawing::sizeOfBadgeWithNumberOfItems(count);
            KXBadgeDrawing::drawBadgeInRect(painter, QRectF(QPointF(x, 8), size), count);
            // Each badge is measured before it is drawn, and the next starts 10 points after its
            // right edge, so wide counts never overlap their neighbours.
            x += size.width() + 10;
        }
    }
};

QWidget* kxBadgesPage()
{
    return new KXGalleryBadges;
}
} // namespace

void kxRegisterAppShellGalleryPages(KPGallery& gallery)
{
    KXControlColors::install();
    gallery.addPage({QStringLiteral("shell.tabBar"), QSize(200, 42),
                     QStringLiteral("three tab buttons on the tab bar's background, the second on"), kxTabBarPage});
    gallery.addPage({QStringLiteral("shell.pieChart"), QSize(120, 120),
                     QStringLiteral("segments 0.25 and 0.75 from 90 degrees with a 2-point border"), kxPieChartPage});
    gallery.addPage({QStringLiteral("shell.badges"), QSize(200, 30), QStringLiteral("count badges of 1, 42, 1000 and -3"),
                     kxBadgesPage});
    kxRegisterMainWindowGalleryPages(gallery);
    kxRegisterSmartFolderGalleryPages(gallery);
    kxRegisterShellPeripheryGalleryPages(gallery);
    kxRegisterPreferencesGalleryPages(gallery);
    kxRegisterLUTServiceGalleryPages(gallery);
    kxRegisterQuickLookGalleryPages(gallery);
    kxRegisterIngestGalleryPages(gallery);
    kxRegisterCommandMenusGalleryPages(gallery);
    kxRegisterFastUserInfoHUDGalleryPages(gallery);
}
