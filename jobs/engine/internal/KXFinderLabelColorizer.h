#pragma once

#include <QString>
#include <QtGlobal>

// Writes a Finder label onto a file (through the platform's file labels: the freedesktop tag
// attribute). Class operations only.
class KXFinderLabelColorizer
{
public:
    // Finder label 0 to 7 (0 removes the label) onto the file URL's file; a URL that is no
    // file URL, a missing file or a file system without user attributes changes nothing, and
    // no failure is reported.
    static void setFinderLabelColorForURL(qint32 finderLabel, const QString& fileURL);
    // KXFinderLabelColorizer(KXLabelColor): the library's labels 1 red, 2 orange, 3 yellow,
    // 4 green, 5 blue, 6 purple, 7 grey to the Finder's 6, 7, 5, 2, 4, 3, 1; anything else 0.
    static qint32 finderLabelColorForLabelColor(qint32 labelColor);
};
