#pragma once

class QString;
class QWidget;

// The themed view of a pane whose content is still to come: the library background with its
// caption in the theme's secondary text colour, centred.
QWidget* kxEmptyThemedPane(const QString& objectName, const QString& caption);
