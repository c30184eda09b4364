#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// Sets the information panes' control theme (grey selection, black selected text) for its
// lifetime; the default theme comes back when it ends, also when the drawing inside throws.
struct KXInfoPanelThemeScope
{
    KXInfoPanelThemeScope();
    ~KXInfoPanelThemeScope();
    KXInfoPanelThemeScope(const KXInfoPanelThemeScope&) = delete;
    KXInfoPanelThemeScope& operator=(const KXInfoPanelThemeScope&) = delete;
};

// The column cells of the information outlines: each draws the base cell into a frame moved
// from the cell's own; the value cells highlight in grey 0.173.
class KXInfoPanelCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The colour a selected cell is highlighted with; invalid for the platform's default.
    virtual QColor highlightColor() const { return {}; }
    // Accepted; only the outline value text cell keeps it.
    virtual void setPlaceholderString(const QString& placeholder) { (void)placeholder; }
    // Where the base cell draws within the cell frame.
    virtual QRectF contentFrame(const QRectF& frame) const { return frame; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The base cell's drawing in the content frame.
    void drawBase(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index, const QRectF& frame) const;
};

// The key column: (x + 3, y + 2, w − 3, h − 3) under the information theme.
class KXInfoPanelKeyBrowserCell : public KXInfoPanelCell
{
public:
    using KXInfoPanelCell::KXInfoPanelCell;
    QRectF contentFrame(const QRectF& frame) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The value column: a selectable cell draws a rounded dark text box around its content.
class KXInfoPanelValueBrowserCell : public KXInfoPanelCell
{
public:
    using KXInfoPanelCell::KXInfoPanelCell;
    bool isSelectable() const { return mSelectable; }
    void setSelectable(bool selectable) { mSelectable = selectable; }
    QColor highlightColor() const override;
    QRectF contentFrame(const QRectF& frame) const override;
    // The text box of a selectable cell.
    static QRectF textBoxFrame(const QRectF& frame);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool mSelectable = false;
};

// Section and group rows: (x + 3, y + 1, w − 3, h − 1), no theme change, no branch arrow.
class KXInfoPanelMasterBrowserCell : public KXInfoPanelCell
{
public:
    using KXInfoPanelCell::KXInfoPanelCell;
    QColor highlightColor() const override;
    QRectF contentFrame(const QRectF& frame) const override;
};

// An editable value: (x + 2, y + 3, w − 6, h − 3) under the information theme; the editor in
// (x + 2, y + 2, w − 6, h − 7).
class KXInfoPanelOutlineValueTextFieldCell : public KXInfoPanelCell
{
public:
    using KXInfoPanelCell::KXInfoPanelCell;
    QColor highlightColor() const override;
    QRectF contentFrame(const QRectF& frame) const override;
    static QRectF editingFrame(const QRectF& frame);
    void setPlaceholderString(const QString& placeholder) override { mPlaceholder = placeholder; }
    QString placeholderString() const { return mPlaceholder; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QString mPlaceholder;
};

// The edit button column: the button's image raised and shifted left out of its cell,
// (x − 2, y − 8, w, h + 8).
class KXInfoPanelValueButtonCell : public KXInfoPanelCell
{
public:
    using KXInfoPanelCell::KXInfoPanelCell;
    QRectF contentFrame(const QRectF& frame) const override;
};
