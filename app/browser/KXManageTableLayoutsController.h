#pragma once

#include "app/browser/KXTableLayoutSheet.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTableView>
#include <QVariantList>

class KPIndexSet;
class KPPasteboard;
class KPViewAnimation;
class QAbstractTableModel;
class QKeyEvent;

// The pasteboard type of the rows dragged inside the sheet's table: a keyed archive of the row
// indexes.
inline const QString KXManageTableLayoutsDragType = QStringLiteral("NSDictionary");

// The sheet in which the operator renames, reorders (by drag and drop) and deletes the user's
// table layouts (named layouts: one title over one table layout). It edits its own copies of the
// titles and layouts it is given; the caller takes userLayouts() only when it ends with Save.
class KXManageTableLayoutsController : public KXTableLayoutSheetController
{
    KP_OBJECT(KXManageTableLayoutsController)
public:
    enum class DropOperation { On, Above };

    // Every title in use (user titles, then predefined ones) and the user layouts.
    KXManageTableLayoutsController(const QStringList& layoutTitles = {}, const QVariantList& userLayouts = {});
    ~KXManageTableLayoutsController() override;

    QTableView* tableLayoutsTable() const { return mTableLayoutsTable; }
    void setTableLayoutsTable(QTableView* table);
    QVariantList userLayouts() const { return mUserLayouts; }
    bool saveLayouts() const { return savedOnClose(); }
    QStringList layoutTitles() const { return mLayoutTitles; }
    QString originalValue() const { return mOriginalValue; }

    // Ends the sheet with saveLayouts() true.
    void save();

    int numberOfRowsInTableView() const;
    QVariant tableViewObjectValueForRow(int row) const;
    // Renames the row's layout (a row whose layout has no title stays as it is).
    void tableViewSetObjectValueForRow(const QVariant& value, int row);
    bool tableViewWriteRowsWithIndexes(const KPIndexSet& rows, KPPasteboard& pasteboard) const;
    // Only drops between rows (above a row) are taken.
    bool tableViewValidateDrop(const KPPasteboard& pasteboard, int row, DropOperation operation) const;
    // The first dragged row moves to just above the target row.
    bool tableViewAcceptDrop(const KPPasteboard& pasteboard, int row, DropOperation operation);
    // Records the title before editing; always allowed.
    bool controlTextShouldBeginEditing(int row);
    // Refused with a beep for a title in use other than the one recorded.
    bool controlTextShouldEndEditing(const QString& text);
    // Delete or Backspace while the table has focus removes the selected row's layout (the row
    // fades out), or beeps without one; answers whether the key was taken.
    bool keyDown(const QKeyEvent& event);
    // The picture of the row last deleted while it fades out over the table.
    QLabel* fadingRow() const;

private:
    static QString titleForLayout(const QVariant& layout);
    void fadeOutRow(int row);

    QPointer<QTableView> mTableLayoutsTable;
    QAbstractTableModel* mModel = nullptr; // a child of the table
    QVariantList mUserLayouts;
    QStringList mLayoutTitles;
    QString mOriginalValue;
    std::unique_ptr<QObject> mKeyFilter;
    QPointer<QLabel> mFadingRow;
    std::shared_ptr<KPViewAnimation> mFade;
};
