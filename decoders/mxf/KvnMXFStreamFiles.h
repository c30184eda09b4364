#pragma once

#include <QString>
#include <QStringList>

// The stream files of a C300 clip among the names of its folder: the file's base name less its
// last two characters is the stem; stem + "01.MXF", stem + "02.MXF" … up to 99, as long as each
// is in the listing (exact case). Empty when the base name has fewer than two characters to
// take off. The file itself need not be the first: NAME03.MXF still lists from NAME01.MXF.
QStringList kvnC300StreamFileNames(const QString& fileName, const QStringList& folderListing);
