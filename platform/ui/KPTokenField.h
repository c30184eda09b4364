#pragma once

#include <QVariantList>
#include <QWidget>

class KPPasteboard;
class KPTokenField;
class QMenu;
class QMimeData;

// The questions a token field asks about its represented objects, and what it tells.
class KPTokenFieldDelegate
{
public:
    enum TokenStyle { DefaultTokenStyle = 0, PlainTextTokenStyle = 1 };

    virtual ~KPTokenFieldDelegate() = default;
    // The objects to insert at the index (the same, or others); empty inserts nothing.
    virtual QVariantList shouldAddObjects(KPTokenField& field, const QVariantList& objects, qsizetype index);
    virtual QVariant representedObjectForEditingString(KPTokenField& field, const QString& editingString);
    virtual QString displayStringForRepresentedObject(KPTokenField& field, const QVariant& object);
    virtual QString editingStringForRepresentedObject(KPTokenField& field, const QVariant& object);
    virtual bool hasMenuForRepresentedObject(KPTokenField& field, const QVariant& object);
    // A new menu for the object's token (the caller owns it), or null.
    virtual QMenu* menuForRepresentedObject(KPTokenField& field, const QVariant& object);
    virtual int styleForRepresentedObject(KPTokenField& field, const QVariant& object);
    // Copies and drags: true when the objects were written.
    virtual bool writeRepresentedObjects(KPTokenField& field, const QVariantList& objects, KPPasteboard& pasteboard);
    // Pastes and drops: the objects the pasteboard holds, none when it holds nothing for the field.
    virtual QVariantList readFromPasteboard(KPTokenField& field, KPPasteboard& pasteboard);
    virtual void tokenFieldTextDidChange(KPTokenField& field);
    virtual void tokenFieldDidEndEditing(KPTokenField& field);
};

// Draws one token capsule; the field's default draws a plain rounded one.
class KPTokenPainter
{
public:
    virtual ~KPTokenPainter() = default;
    // frame: the token's rectangle in the field; scale: the widget's device pixel ratio.
    virtual void drawToken(QPainter& painter, const QRectF& frame, const QString& title, bool selected, bool hasMenu,
                           double scale, QWidget* view) = 0;
};

// A token field: represented objects shown as inline capsules (or as plain text for the plain
// style) with the text being typed standing at the insertion point between them. The
// tokenizing characters ("$" and Return, by default) turn the typed text into an object through
// the delegate. The arrow keys, Home and End move through the typed text and the tokens (leaving
// the typed text tokenizes it); Backspace and Delete remove the token before or after the
// insertion point; a click between tokens places the insertion point there and a double click
// on a token edits it in place as its editing string. Tokens are selected by clicking (Shift
// adds), copied, cut and pasted through the general pasteboard and dropped as pasteboard data;
// insertions land at the insertion point; a click on a token's arrow opens its menu. Main thread
// only.
class KPTokenField : public QWidget
{
public:
    explicit KPTokenField(QWidget* parent = nullptr);
    ~KPTokenField() override;

    KPTokenFieldDelegate* delegate() const { return mDelegate; }
    void setDelegate(KPTokenFieldDelegate* delegate) { mDelegate = delegate; }
    // Not owned; null draws the default capsules.
    void setTokenPainter(KPTokenPainter* painter)
    {
        mPainter = painter;
        update();
    }

    // The tokens, then the typed text's object when text is being typed.
    QVariantList objectValue();
    // Replaces the tokens and drops the typed text; tells nothing.
    void setObjectValue(const QVariantList& objects);
    QVariantList tokens() const { return mTokens; }
    QString editingText() const { return mEditingText; }
    // The index among the tokens where the typed text stands and insertions land.
    qsizetype insertionIndex() const { return mCaret; }
    // Tokenizes the typed text first; the index is clamped to the tokens.
    void setInsertionIndex(qsizetype index);
    // The typing position inside the typed text.
    qsizetype editingCursor() const { return mEditCursor; }
    // Turns the token into typed text at its place (its editing string), for changing it.
    void editToken(qsizetype index);
    QString tokenizingCharacters() const { return mTokenizing; }
    void setTokenizingCharacters(const QString& characters) { mTokenizing = characters; }

    QList<qsizetype> selectedTokenIndexes() const { return mSelected; }
    void setSelectedTokenIndexes(const QList<qsizetype>& indexes);
    // The token's rectangle in the field; the arrow's part on its right when it has a menu.
    QRectF tokenRect(qsizetype index) const;
    QRectF menuArrowRect(qsizetype index) const;
    // The menu its arrow opens (the caller owns it), or null.
    QMenu* menuForToken(qsizetype index);

    // Turns the typed text into a token; false when there was none.
    bool tokenizeEditingText();
    // Ends editing: the typed text becomes a token and the delegate is told.
    void endEditing();
    void copy();
    void cut();
    void paste();
    // Inserts objects at the insertion point through the delegate's shouldAddObjects.
    void insertObjects(const QVariantList& objects);
    // What a drop does with its data: true when the delegate read objects from it.
    bool dropMimeData(const QMimeData* mimeData);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item
    {
        QRectF rect;
        QString title;
        bool plain = false;
        bool hasMenu = false;
    };
    void relayout();
    void textChanged();
    QVariantList selectedOrAllTokens() const;
    void removeSelectedTokens();
    bool moveInsertionPoint(int key);
    qsizetype tokenAt(const QPointF& point) const;
    qsizetype gapAt(const QPointF& point) const;

    KPTokenFieldDelegate* mDelegate = nullptr;
    KPTokenPainter* mPainter = nullptr;
    QVariantList mTokens;
    QList<Item> mItems;
    QString mEditingText;
    QString mTokenizing = QStringLiteral("$\n");
    QList<qsizetype> mSelected;
    qsizetype mCaret = 0;
    qsizetype mEditCursor = 0;
    QPointF mTextOrigin;
    QRectF mTextRect;
};
