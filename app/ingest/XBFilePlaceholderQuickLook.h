#pragma once

#include "mediafiles/XBPlaceholder.h"

#include <QUrl>

// Every file placeholder is an item of the preview panel: its file's URL, titled by its path.
inline QUrl previewItemURL(const XBFilePlaceholder& placeholder)
{
    return QUrl::fromLocalFile(placeholder.path());
}
inline QString previewItemTitle(const XBFilePlaceholder& placeholder)
{
    return placeholder.path();
}
