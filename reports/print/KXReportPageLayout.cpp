/*
 * Computes page geometry: a fixed A4 layout, and an enlarged sheet for documents too wide for it.
 */
#include "reports/print/KXReportPageLayout.h"

KXReportPageLayout KXReportPageLayout::shared(bool landscape)
{
    // A4 in points.
    const QSizeF a4(595.0, 842.0);
    KXReportPageLayout layout;
    layout.paper = landscape ? a4.transposed() : a4;
    layout.margins = QMarginsF(36.0, 42.0, 36.0, 42.0);
    layout.landscape = landscape;
    return layout;
}

KXReportPageLayout KXReportPageLayout::adjusted(const KXReportPageLayout& layout, double documentWidth, double* zoom)
{
    const QSizeF area = layout.imageable();
    if (zoom)
        *zoom = 1.0;
    if (!(documentWidth > area.width()) || area.width() <= 0)
        return layout;
    // For D = 1046 on a 523 x 758 area, the frame is about 871.7 x 1263.3: the area's proportions,
    // and exactly the width of the document at zoom 1 / 1.2.
    const QSizeF frame(documentWidth / 1.2, (documentWidth * area.height() / area.width()) / 1.2);
    KXReportPageLayout result = layout;
    result.paper = QSizeF(frame.width() + layout.margins.left() + layout.margins.right(),
                          frame.height() + layout.margins.top() + layout.margins.bottom());
    if (zoom)
        *zoom = 1.0 / 1.2;
    return result;
}
