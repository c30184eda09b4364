#pragma once

#include "shared/shell/KXGradientSelectionDrawer.h"

class QPainter;
class QRectF;
class QStyleOptionViewItem;
class QWidget;

// The row painter of tables whose rows draw themselves (through their item delegate): a selected
// row is filled with the primary gradient while it is emphasised (its table has focus in the
// active window), else with the secondary one; its interior is dark, so its text draws light.
class KXTableRowView
{
public:
    enum class SelectionHighlightStyle { None, Regular };
    enum class BackgroundStyle { Light, Dark };
    using Gradient = KXGradientSelectionDrawer::Gradient;

    KXTableRowView();

    Gradient primarySelectionGradient() const { return mPrimarySelectionGradient; }
    Gradient secondarySelectionGradient() const { return mSecondarySelectionGradient; }

    bool isSelected() const { return mSelected; }
    void setSelected(bool selected) { mSelected = selected; }
    bool isEmphasized() const { return mEmphasized; }
    void setEmphasized(bool emphasized) { mEmphasized = emphasized; }
    SelectionHighlightStyle selectionHighlightStyle() const { return mHighlightStyle; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style) { mHighlightStyle = style; }
    BackgroundStyle interiorBackgroundStyle() const { return BackgroundStyle::Dark; }

    // Takes the row's state from a delegate's option and its table (emphasised while the table
    // is key) and, for a selected row, makes the option's text light and its own selection
    // highlight clear.
    void prepareOption(QStyleOptionViewItem& option, const QWidget* table);
    // Fills the part of the row's bounds inside the dirty rectangle, when the row is selected and
    // its highlight style is not none.
    void drawSelectionInRect(QPainter& painter, const QRectF& bounds, const QRectF& dirtyRect) const;

private:
    Gradient mPrimarySelectionGradient;
    Gradient mSecondarySelectionGradient;
    bool mSelected = false;
    bool mEmphasized = false;
    SelectionHighlightStyle mHighlightStyle = SelectionHighlightStyle::Regular;
};
