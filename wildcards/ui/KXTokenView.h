#pragma once

#include "platform/core/KPNotificationCenter.h"
#include "platform/ui/KPTokenField.h"
#include "platform/ui/KPViewController.h"
#include "wildcards/KXToken.h"
#include "wildcards/KXWildcard.h"

#include <QColor>
#include <QModelIndexList>
#include <QPointer>
#include <memory>

class KPPasteboard;
class KXTokenFieldCell;
class KXTokenView;
class QLineEdit;
class QTreeView;

// What a token view tells and asks its delegate; null texts are empty.
class KXTokenViewDelegate
{
public:
    virtual ~KXTokenViewDelegate() = default;
    virtual void tokenViewDidChangeStringValue(KXTokenView& view, const QString& stringValue) = 0;
    // The example text of a wildcard token, for the preview and the library's "example" column.
    virtual QString tokenViewStringForToken(KXTokenView& view, const KXTokenRef& token) = 0;
    // The library's "availability" column.
    virtual QString tokenViewStatusTextForToken(KXTokenView& view, const KXTokenRef& token) = 0;
    // The text colour of the library's "example" or "availability" column; invalid: the view's.
    virtual QColor tokenViewColorForToken(KXTokenView& view, const KXTokenRef& token, const QString& column)
    {
        (void)view;
        (void)token;
        (void)column;
        return {};
    }
};

// Edits one naming pattern (layout "KXTokenView"): the token field inputField, the preview
// previewField and the wildcard library librayOutlineView (columns "token", "example" and
// "availability"). Wildcards are added by typing their key and "$" or Return, by dragging a
// library row into the field, or by pasting. A change of the text refreshes the preview and
// tells the delegate once, 0.1 s after the first change (a pending notification goes at once
// when editing ends or the view hides); an option chosen from a token's menu is told at once
// and previewed 0.1 s later. Main thread only.
class KXTokenView : public KPViewController, public KPTokenFieldDelegate
{
    KP_OBJECT(KXTokenView)
public:
    // Null when the layout cannot be loaded.
    static std::unique_ptr<KXTokenView> create();
    ~KXTokenView() override;

    KXTokenViewDelegate* delegate() const { return mDelegate; }
    void setDelegate(KXTokenViewDelegate* delegate) { mDelegate = delegate; }
    QTreeView* librayOutlineView() const;
    KPTokenField* inputField() const;
    QLineEdit* previewField() const;
    QWidget* subview() const;
    QList<KXWildcardRef> wildcards() const { return mWildcards; }
    QList<KXWildcardCategoryRef> wildcardCategories() const { return mWildcardCategories; }

    // The field's pattern: each token's option string, then "$" unless it is a last literal.
    QString stringValue() const;
    // The pattern's tokens replace the field's; the preview follows, the delegate is not told.
    void setStringValue(const QString& pattern);
    QString attributedStringValue() const;
    QList<KXTokenRef> tokens() const;

    void updatePreview();
    void notifyDelegate();
    void controlTextDidChange();
    void tokenDidChangeOption(const KPNotification& notification);

    // The clipboard form: each token's option string followed by "$".
    static QString clipboardStringForTokens(const QList<KXTokenRef>& tokens);
    // A drag of library rows: one wildcard row writes its key as plain text; otherwise nothing.
    bool writeItemsToPasteboard(const QModelIndexList& items, KPPasteboard& pasteboard) const;
    // The cell of a library row's column: a token cell for a wildcard's "token" column, else null.
    std::unique_ptr<KXTokenFieldCell> dataCellForColumn(const QString& column, const QModelIndex& item) const;

    // The token field's questions.
    QVariantList shouldAddObjects(KPTokenField& field, const QVariantList& objects, qsizetype index) override;
    QVariant representedObjectForEditingString(KPTokenField& field, const QString& editingString) override;
    QString displayStringForRepresentedObject(KPTokenField& field, const QVariant& object) override;
    QString editingStringForRepresentedObject(KPTokenField& field, const QVariant& object) override;
    bool hasMenuForRepresentedObject(KPTokenField& field, const QVariant& object) override;
    QMenu* menuForRepresentedObject(KPTokenField& field, const QVariant& object) override;
    int styleForRepresentedObject(KPTokenField& field, const QVariant& object) override;
    bool writeRepresentedObjects(KPTokenField& field, const QVariantList& objects, KPPasteboard& pasteboard) override;
    QVariantList readFromPasteboard(KPTokenField& field, KPPasteboard& pasteboard) override;
    void tokenFieldTextDidChange(KPTokenField& field) override;
    void tokenFieldDidEndEditing(KPTokenField& field) override;

    void setOutlets(QWidget* subview, KPTokenField* inputField, QLineEdit* previewField, QTreeView* outline);
    // What the view does when it hides: a pending notification is delivered.
    void viewWillHide();

private:
    KXTokenView();
    void awakeFromNib();
    void setupDelayed();
    void schedule(bool preview, bool notify);
    void deliverPending();

    class LibraryModel;
    class Filter;
    KXTokenViewDelegate* mDelegate = nullptr;
    QPointer<QTreeView> mLibrayOutlineView;
    QPointer<KPTokenField> mInputField;
    QPointer<QLineEdit> mPreviewField;
    QPointer<QWidget> mSubview;
    QList<KXWildcardRef> mWildcards;
    QList<KXWildcardCategoryRef> mWildcardCategories;
    QVariantList mRecognizedTokens;
    std::unique_ptr<KXTokenFieldCell> mFieldCell;
    std::unique_ptr<Filter> mFilter;
    KPNotificationCenter::Token mOptionObserver = 0;
    quint64 mTicket = 0;
    bool mPendingPreview = false;
    bool mPendingNotify = false;
};
