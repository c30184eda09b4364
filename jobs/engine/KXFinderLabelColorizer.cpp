/*
 * Sets the Finder label of a local file and maps label colors to Finder's numbers; text that is no
 * file URL is ignored.
 */
#include "jobs/engine/internal/KXFinderLabelColorizer.h"

#include "platform/core/KPFileLabel.h"

#include <QUrl>

void KXFinderLabelColorizer::setFinderLabelColorForURL(qint32 finderLabel, const QString& fileURL)
{
    const QUrl url(fileURL);
    if (!url.isValid() || !url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        return;
    KPFileLabel::setFinderLabel(path, finderLabel); // failures stay silent
}

qint32 KXFinderLabelColorizer::finderLabelColorForLabelColor(qint32 labelColor)
{
    static const qint32 finderLabels[] = {6, 7, 5, 2, 4, 3, 1};
    // Color 1 gives 6, color 7 gives 1, others 0.
    if (labelColor < 1 || labelColor > 7)
        return 0;
    return finderLabels[labelColor - 1];
}
