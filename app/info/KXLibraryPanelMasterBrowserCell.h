#pragma once

#include <QStyledItemDelegate>

// A browser cell that draws as the base cell and never takes a placeholder text.
class KXLibraryPanelMasterBrowserCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setPlaceholderString(const QString&) {}
    QString placeholderString() const { return QString(); }
};
