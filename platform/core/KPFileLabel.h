#pragma once

#include <QString>

// The file-label layer: Linux keeps no Finder information, so a file's label is its
// freedesktop tag attribute "user.xdg.tags" (Common Extended Attributes) holding the label
// colour's English name. Finder labels 1 to 7 are "Grey", "Green", "Purple", "Blue", "Yellow",
// "Red" and "Orange"; label 0 removes the attribute.
namespace KPFileLabel {

inline const char* const KPFileLabelAttributeName = "user.xdg.tags";

// The colour name of a Finder label 1 to 7; null for any other number.
QString colorNameForFinderLabel(int finderLabel);
// Writes (or, for 0 or a number outside 1 to 7, removes) the label of the file or folder. Links
// are not followed. False, with errno, when the file system refuses user attributes (exFAT,
// FAT), the file is missing or the attribute cannot be written; callers that must stay silent
// ignore the result.
bool setFinderLabel(const QString& path, int finderLabel);
// The stored tag text, null when the file has none or the attribute cannot be read.
QString finderLabelTag(const QString& path);

} // namespace KPFileLabel
