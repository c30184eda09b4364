/*
 * Edits a flow of tokens with one run of typed text among them. mTokens holds the objects, mCaret
 * the gap where mEditingText stands, and mEditCursor the place inside that text. Keys, clicks,
 * pastes and drops change these, then relayout() rebuilds mItems, one per token in the same order,
 * which painting and hit tests read. textChanged() does a relayout and tells the delegate.
 * tokenizeEditingText() and removeSelectedTokens() do neither, so their callers must follow up
 * with one of the two.
 */
#include "platform/ui/KPTokenField.h"

#include "platform/ui/KPPasteboard.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Space on the left and right of a capsule's title; plain tokens have none.
constexpr double kKPTokenPadding = 6.0;
constexpr double kKPTokenArrowWidth = 12.0;
// Used both after a capsule and between rows.
constexpr double kKPTokenSpacing = 2.0;
constexpr double kKPTokenMargin = 3.0;
} // namespace

QVariantList KPTokenFieldDelegate::shouldAddObjects(KPTokenField&, const QVariantList& objects, qsizetype)
{
    return objects;
}

QVariant KPTokenFieldDelegate::representedObjectForEditingString(KPTokenField&, const QString& editingString)
{
    return editingString;
}

QString KPTokenFieldDelegate::displayStringForRepresentedObject(KPTokenField&, const QVariant& object)
{
    return object.toString();
}

// Goes through the virtual display string, so a delegate that overrides only that one also changes
// what editing and the default copy use.
QString KPTokenFieldDelegate::editingStringForRepresentedObject(KPTokenField& field, const QVariant& object)
{
    return displayStringForRepresentedObject(field, object);
}

bool KPTokenFieldDelegate::hasMenuForRepresentedObject(KPTokenField&, const QVariant&)
{
    return false;
}

QMenu* KPTokenFieldDelegate::menuForRepresentedObject(KPTokenField&, const QVariant&)
{
    return nullptr;
}

int KPTokenFieldDelegate::styleForRepresentedObject(KPTokenField&, const QVariant&)
{
    return DefaultTokenStyle;
}

// Joins the editing strings with no separator: objects "a" and "b" are written as "ab", which the
// default read takes back as one object.
bool KPTokenFieldDelegate::writeRepresentedObjects(KPTokenField& field, const QVariantList& objects, KPPasteboard& pasteboard)
{
    QString text;
    for (const QVariant& object : objects)
        text += editingStringForRepresentedObject(field, object);
    pasteboard.declareTypes({KPPasteboardTypeString}, &field);
    return pasteboard.setString(text, KPPasteboardTypeString);
}

QVariantList KPTokenFieldDelegate::readFromPasteboard(KPTokenField& field, KPPasteboard& pasteboard)
{
    if (pasteboard.availableTypeFromArray({KPPasteboardTypeString}).isEmpty())
        return {};
    return {representedObjectForEditingString(field, pasteboard.stringForType(KPPasteboardTypeString))};
}

void KPTokenFieldDelegate::tokenFieldTextDidChange(KPTokenField&) {}

void KPTokenFieldDelegate::tokenFieldDidEndEditing(KPTokenField&) {}

KPTokenField::KPTokenField(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    // The widget fills itself with the Base colour before paintEvent(), which therefore draws only
    // tokens, text and caret.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

KPTokenField::~KPTokenField() = default;

// Puts the typed text's object in at the insertion point without changing the field or asking
// shouldAddObjects: tokens A and B with "x" typed between them give A, x, B.
QVariantList KPTokenField::objectValue()
{
    QVariantList objects = mTokens;
    if (!mEditingText.isEmpty()) {
        // Without a delegate, a temporary one supplies the default answers for the length of this
        // call. The same pattern recurs in the methods below.
        KPTokenFieldDelegate fallback;
        KPTokenFieldDelegate& delegate = mDelegate ? *mDelegate : fallback;
        objects.insert(mCaret, delegate.representedObjectForEditingString(*this, mEditingText));
    }
    return objects;
}

void KPTokenField::setObjectValue(const QVariantList& objects)
{
    mTokens = objects;
    mEditingText.clear();
    mEditCursor = 0;
    mCaret = mTokens.size();
    // Selected indexes refer to positions in the old token list, so they cannot outlive it.
    mSelected.clear();
    relayout();
}

// The index counts tokens after the typed text has become one: with "x" typed before A and B,
// index 1 lands between x and A.
void KPTokenField::setInsertionIndex(qsizetype index)
{
    const bool tokenized = tokenizeEditingText();
    mCaret = std::clamp<qsizetype>(index, 0, mTokens.size());
    if (tokenized)
        textChanged();
    else
        relayout();
}

void KPTokenField::editToken(qsizetype index)
{
    if (index < 0 || index >= mTokens.size())
        return;
    const qsizetype caret = mCaret;
    const qsizetype before = mTokens.size();
    tokenizeEditingText();
    // Tokenizing inserts at the old caret and so shifts the tokens from there on. With A and B,
    // "x" typed between them and index 1 asked for, the list becomes A, x, B and the index 2. The
    // shift is measured because the delegate may add none or several.
    if (index >= caret)
        index += mTokens.size() - before;
    KPTokenFieldDelegate fallback;
    KPTokenFieldDelegate& delegate = mDelegate ? *mDelegate : fallback;
    mEditingText = delegate.editingStringForRepresentedObject(*this, mTokens[index]);
    mEditCursor = mEditingText.size();
    mTokens.removeAt(index);
    // The typed text now stands exactly where the removed token was.
    mCaret = index;
    mSelected.clear();
    textChanged();
}

// Drops indexes out of range and duplicates, so a Shift click on a selected token leaves it
// selected. The ascending order matters to removeSelectedTokens().
void KPTokenField::setSelectedTokenIndexes(const QList<qsizetype>& indexes)
{
    mSelected.clear();
    for (qsizetype index : indexes)
        if (index >= 0 && index < mTokens.size() && !mSelected.contains(index))
            mSelected.append(index);
    std::sort(mSelected.begin(), mSelected.end());
    update();
}

QRectF KPTokenField::tokenRect(qsizetype index) const
{
    return index >= 0 && index < mItems.size() ? mItems[index].rect : QRectF();
}

// The arrow takes the rightmost part of the capsule, the width relayout() added for it.
QRectF KPTokenField::menuArrowRect(qsizetype index) const
{
    if (index < 0 || index >= mItems.size() || !mItems[index].hasMenu)
        return {};
    const QRectF rect = mItems[index].rect;
    return QRectF(rect.right() - kKPTokenArrowWidth, rect.top(), kKPTokenArrowWidth, rect.height());
}

QMenu* KPTokenField::menuForToken(qsizetype index)
{
    if (!mDelegate || index < 0 || index >= mTokens.size() || !mDelegate->hasMenuForRepresentedObject(*this, mTokens[index]))
        return nullptr;
    return mDelegate->menuForRepresentedObject(*this, mTokens[index]);
}

// Flows tokens and typed text from left to right and starts a new row when the next piece would
// pass the right edge. It must run after each change to the tokens, the typed text or the
// insertion point, since hit tests use the rectangles made here.
void KPTokenField::relayout()
{
    mItems.clear();
    const QFontMetricsF metrics(font());
    const double height = metrics.height() + 4.0;
    double x = kKPTokenMargin;
    double y = kKPTokenMargin;
    const double right = std::max(double(width()) - kKPTokenMargin, x + 1.0);
    // The typed text takes its place in the flow at the insertion point, its caret included.
    const auto placeText = [&] {
        const double w = metrics.horizontalAdvance(mEditingText) + 2.0;
        // Only a piece that is not first in its row wraps; one wider than the field stays where it
        // is instead of leaving an empty row.
        if (x > kKPTokenMargin && x + w > right) {
            x = kKPTokenMargin;
            y += height + kKPTokenSpacing;
        }
        mTextRect = QRectF(x, y, w, height);
        // Centres the text's ascent and descent in the row. With an ascent of 12 and a descent of
        // 4 the row is 20 high and the baseline lies 14 below its top, leaving 2 above and below.
        mTextOrigin = QPointF(x, y + (height + metrics.ascent() - metrics.descent()) / 2.0);
        x += w;
    };
    for (qsizetype i = 0; i < mTokens.size(); ++i) {
        if (i == mCaret)
            placeText();
        const QVariant& object = mTokens[i];
        Item item;
        // The delegate's answers are kept in the item until the next relayout, so a changed title
        // or style does not show before then.
        if (mDelegate) {
            item.title = mDelegate->displayStringForRepresentedObject(*this, object);
            item.plain = mDelegate->styleForRepresentedObject(*this, object) == KPTokenFieldDelegate::PlainTextTokenStyle;
            item.hasMenu = !item.plain && mDelegate->hasMenuForRepresentedObject(*this, object);
        } else {
            item.title = object.toString();
        }
        double w = metrics.horizontalAdvance(item.title);
        // A title 40 wide with a menu takes 40 + 12 + 12 = 64. Plain tokens get no padding and no
        // spacing, so neighbours read as running text.
        if (!item.plain)
            w += 2 * kKPTokenPadding + (item.hasMenu ? kKPTokenArrowWidth : 0.0);
        if (x > kKPTokenMargin && x + w > right) {
            x = kKPTokenMargin;
            y += height + kKPTokenSpacing;
        }
        item.rect = QRectF(x, y, w, height);
        x += w + (item.plain ? 0.0 : kKPTokenSpacing);
        mItems.append(item);
    }
    // An insertion point after the last token is never met in the loop, so its text is placed
    // here.
    if (mCaret >= mTokens.size())
        placeText();
    // The size hint depends on the rows just laid out, so the parent layout has to ask for it
    // again.
    updateGeometry();
    update();
}

// The layout comes first so that a delegate asking for token rectangles in its callback gets
// current ones.
void KPTokenField::textChanged()
{
    relayout();
    if (mDelegate)
        mDelegate->tokenFieldTextDidChange(*this);
}

// Converts the text through the delegate, then inserts what shouldAddObjects returns and leaves
// the insertion point after it. True means the typed text is gone, even if the delegate added
// nothing, so the caller still has to report a change.
bool KPTokenField::tokenizeEditingText()
{
    if (mEditingText.isEmpty())
        return false;
    KPTokenFieldDelegate fallback;
    KPTokenFieldDelegate& delegate = mDelegate ? *mDelegate : fallback;
    const QVariant object = delegate.representedObjectForEditingString(*this, mEditingText);
    // Cleared before shouldAddObjects is asked, so a delegate that looks at the field then finds
    // no typed text.
    mEditingText.clear();
    mEditCursor = 0;
    const QVariantList added = delegate.shouldAddObjects(*this, {object}, mCaret);
    for (const QVariant& token : added)
        mTokens.insert(mCaret++, token);
    return true;
}

void KPTokenField::insertObjects(const QVariantList& objects)
{
    if (objects.isEmpty())
        return;
    // Typed text becomes a token first, so it ends up before the inserted objects and mCaret is
    // already past it when the delegate is asked.
    tokenizeEditingText();
    const QVariantList added = mDelegate ? mDelegate->shouldAddObjects(*this, objects, mCaret) : objects;
    for (const QVariant& token : added)
        mTokens.insert(mCaret++, token);
    mSelected.clear();
    textChanged();
}

void KPTokenField::removeSelectedTokens()
{
    // Runs from the highest index down so that a removal does not shift those still to come. Each
    // token removed before the insertion point moves it back by one: from A, B, C, D with B and D
    // selected and the caret at 3, A and C remain with the caret at 2.
    for (auto it = mSelected.crbegin(); it != mSelected.crend(); ++it) {
        mTokens.removeAt(*it);
        if (*it < mCaret)
            --mCaret;
    }
    mSelected.clear();
}

// The delegate hears of the end at each call, typed text or not, and after any change the typed
// text caused.
void KPTokenField::endEditing()
{
    if (tokenizeEditingText())
        textChanged();
    if (mDelegate)
        mDelegate->tokenFieldDidEndEditing(*this);
}

// Typed text is not part of the result, so copying and cutting leave it alone.
QVariantList KPTokenField::selectedOrAllTokens() const
{
    if (mSelected.isEmpty())
        return mTokens;
    QVariantList objects;
    for (qsizetype index : mSelected)
        objects.append(mTokens[index]);
    return objects;
}

void KPTokenField::copy()
{
    // With no tokens at all the pasteboard keeps what it had.
    const QVariantList objects = selectedOrAllTokens();
    if (objects.isEmpty())
        return;
    KPTokenFieldDelegate fallback;
    (mDelegate ? *mDelegate : fallback).writeRepresentedObjects(*this, objects, KPPasteboard::generalPasteboard());
}

void KPTokenField::cut()
{
    // Has to come before the removal, as it reads the tokens and the selection. With nothing
    // selected, every token is copied and then removed.
    copy();
    if (mSelected.isEmpty()) {
        mTokens.clear();
        mCaret = 0;
    }
    removeSelectedTokens();
    textChanged();
}

void KPTokenField::paste()
{
    KPTokenFieldDelegate fallback;
    insertObjects((mDelegate ? *mDelegate : fallback).readFromPasteboard(*this, KPPasteboard::generalPasteboard()));
}

QSize KPTokenField::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double bottom = metrics.height() + 4.0;
    for (const Item& item : mItems)
        bottom = std::max(bottom, item.rect.bottom());
    // Adding 0.5 before the cast rounds to the nearest whole number. The height reflects the rows
    // at the present width.
    return QSize(240, int(bottom + 2 * kKPTokenMargin + 0.5));
}

void KPTokenField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = devicePixelRatioF();
    for (qsizetype i = 0; i < mItems.size(); ++i) {
        const Item& item = mItems[i];
        const bool selected = mSelected.contains(i);
        // Plain tokens are drawn here even when a token painter is set; it gets only the capsules.
        if (item.plain) {
            painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
            if (selected)
                painter.fillRect(item.rect, palette().highlight());
            painter.drawText(item.rect, Qt::AlignVCenter | Qt::AlignLeft, item.title);
            continue;
        }
        if (mPainter) {
            mPainter->drawToken(painter, item.rect, item.title, selected, item.hasMenu, scale, this);
            continue;
        }
        QPainterPath path;
        path.addRoundedRect(item.rect.adjusted(0.5, 0.5, -0.5, -0.5), item.rect.height() / 2, item.rect.height() / 2);
        painter.fillPath(path, selected ? palette().highlight() : QBrush(QColor(217, 228, 254)));
        painter.setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
        // The title stops short of the arrow's strip, so it does not run under it.
        QRectF text = item.rect.adjusted(kKPTokenPadding, 0, -kKPTokenPadding - (item.hasMenu ? kKPTokenArrowWidth : 0), 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, item.title);
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(mTextOrigin, mEditingText);
    if (hasFocus()) {
        // The extra point keeps the caret inside the 2 points that relayout() adds to the typed
        // text's width.
        const double x = mTextOrigin.x() + QFontMetricsF(font()).horizontalAdvance(mEditingText.left(mEditCursor)) + 1;
        painter.drawLine(QPointF(x, mTextOrigin.y() - QFontMetricsF(font()).ascent()), QPointF(x, mTextOrigin.y() + 2));
    }
}

void KPTokenField::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        QList<qsizetype> all;
        for (qsizetype i = 0; i < mTokens.size(); ++i)
            all.append(i);
        setSelectedTokenIndexes(all);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return arrives as a key and not as '\n' in the event's text, so it is looked up here. It
        // is consumed even when it does not tokenize.
        if (mTokenizing.contains(QLatin1Char('\n')))
            endEditing();
        return;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        const bool forward = event->key() == Qt::Key_Delete;
        // The order decides what goes: a typed character next to the cursor, then the selected
        // tokens, then the token beside the insertion point. If there is nothing to remove, the
        // delegate is not told.
        if (!forward && mEditCursor > 0) {
            mEditingText.remove(--mEditCursor, 1);
        } else if (forward && mEditCursor < mEditingText.size()) {
            mEditingText.remove(mEditCursor, 1);
        } else if (!mSelected.isEmpty()) {
            removeSelectedTokens();
        } else if (!forward && mCaret > 0) {
            mTokens.removeAt(--mCaret);
        } else if (forward && mCaret < mTokens.size()) {
            mTokens.removeAt(mCaret);
        } else {
            return;
        }
        textChanged();
        return;
    }
    if (moveInsertionPoint(event->key()))
        return;
    const QString text = event->text();
    if (text.isEmpty() || !text.at(0).isPrint()) {
        QWidget::keyPressEvent(event);
        return;
    }
    mSelected.clear();
    // One event can carry several characters: "ab$c" makes a token of "ab" and leaves "c" typed.
    // The tokenizing character itself is dropped, and the change is reported once at the end.
    for (const QChar c : text) {
        if (mTokenizing.contains(c))
            tokenizeEditingText();
        else
            mEditingText.insert(mEditCursor++, c);
    }
    textChanged();
}

// Returns false for other keys so that keyPressEvent() goes on to treat them as text. Home and End
// leave the typed text at once instead of moving inside it.
bool KPTokenField::moveInsertionPoint(int key)
{
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    mSelected.clear();
    if (key == Qt::Key_Left && mEditCursor > 0) {
        --mEditCursor;
        update();
        return true;
    }
    if (key == Qt::Key_Right && mEditCursor < mEditingText.size()) {
        ++mEditCursor;
        update();
        return true;
    }
    // Leaving the typed text makes it a token; the insertion point then passes one token.
    const qsizetype caret = mCaret;
    const bool tokenized = tokenizeEditingText();
    // Left starts from the caret before tokenizing, Right from the one after it. With "x" typed
    // between A and B, the list becomes A, x, B: Left goes to 0, before A, and Right to 3, after
    // B.
    if (key == Qt::Key_Left)
        mCaret = std::max<qsizetype>(caret - 1, 0);
    else if (key == Qt::Key_Right)
        mCaret = std::min(mCaret + 1, mTokens.size());
    else
        mCaret = key == Qt::Key_Home ? 0 : mTokens.size();
    if (tokenized)
        textChanged();
    else
        relayout();
    return true;
}

qsizetype KPTokenField::tokenAt(const QPointF& point) const
{
    for (qsizetype i = 0; i < mItems.size(); ++i)
        if (mItems[i].rect.contains(point))
            return i;
    return -1;
}

qsizetype KPTokenField::gapAt(const QPointF& point) const
{
    // The gap before each token sits at its left edge, the last one after the last token; the
    // nearest on the clicked line wins.
    qsizetype best = mTokens.size();
    double bestDistance = std::numeric_limits<double>::max();
    for (qsizetype gap = 0; gap <= mItems.size(); ++gap) {
        QPointF at;
        double top = 0;
        double bottom = 0;
        if (gap < mItems.size()) {
            at = mItems[gap].rect.topLeft();
            top = mItems[gap].rect.top();
            bottom = mItems[gap].rect.bottom();
        } else if (!mItems.isEmpty()) {
            at = mItems.last().rect.topRight();
            top = mItems.last().rect.top();
            bottom = mItems.last().rect.bottom();
        } else {
            return 0;
        }
        const double dy = point.y() < top ? top - point.y() : point.y() > bottom ? point.y() - bottom : 0.0;
        // The weight makes rows count before columns: one point off a row costs as much as 10000
        // points sideways. For tokens at 3 to 43 and 45 to 85 in one row, a click at 44 is 41, 1
        // and 41 from the gaps, so gap 1 wins.
        const double distance = dy * 10000.0 + std::abs(point.x() - at.x());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = gap;
        }
    }
    return best;
}

void KPTokenField::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const QPointF at = event->position();
    if (const qsizetype i = tokenAt(at); i >= 0) {
        if (menuArrowRect(i).contains(at)) {
            if (QMenu* menu = menuForToken(i)) {
                // The menu belongs to this caller and popup() returns while it is still open, so
                // it deletes itself on closing.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(mapToGlobal(menuArrowRect(i).bottomLeft().toPoint()));
            }
            return;
        }
        QList<qsizetype> selection = event->modifiers().testFlag(Qt::ShiftModifier) ? mSelected : QList<qsizetype>{};
        selection.append(i);
        setSelectedTokenIndexes(selection);
        return;
    }
    setSelectedTokenIndexes({});
    if (mTextRect.contains(at)) {
        // A click in the typed text places the typing position at the nearest character.
        const QFontMetricsF metrics(font());
        qsizetype cursor = 0;
        // The cursor passes a character once the click is beyond its middle: for one 8 wide
        // starting at 50, a click at 53 stays before it and one at 55 goes after.
        while (cursor < mEditingText.size() && mTextOrigin.x() + metrics.horizontalAdvance(mEditingText.left(cursor + 1)) -
                                                       metrics.horizontalAdvance(mEditingText.at(cursor)) / 2.0 <
                                                   at.x())
            ++cursor;
        mEditCursor = cursor;
        update();
        return;
    }
    // Gaps are counted among the tokens as laid out; tokens made from the typed text stand
    // before those after it.
    const qsizetype gap = gapAt(at);
    const qsizetype caret = mCaret;
    const qsizetype before = mTokens.size();
    const bool tokenized = tokenizeEditingText();
    // With "x" typed between A and B, a click after B is gap 2 and becomes 3 once x is a token,
    // while gap 0 stays 0. A click at the typed text's own gap ends up after the new token.
    mCaret = gap >= caret ? gap + (mTokens.size() - before) : gap;
    if (tokenized)
        textChanged();
    else
        relayout();
}

void KPTokenField::mouseDoubleClickEvent(QMouseEvent* event)
{
    const qsizetype i = tokenAt(event->position());
    // The base class treats a double click as another press, so a quick second click on the arrow
    // still reaches mousePressEvent().
    if (i < 0 || menuArrowRect(i).contains(event->position())) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    editToken(i);
}

void KPTokenField::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A popup of a token's menu keeps the editing going.
    if (event->reason() != Qt::PopupFocusReason)
        endEditing();
}

void KPTokenField::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts data of any format, because only the delegate's read at the drop can tell whether it
    // holds objects.
    if (event->mimeData()->hasText() || !event->mimeData()->formats().isEmpty())
        event->acceptProposedAction();
}

bool KPTokenField::dropMimeData(const QMimeData* mimeData)
{
    // Wrapping the data as a pasteboard lets a drop use the same delegate read as a paste.
    const std::shared_ptr<KPPasteboard> pasteboard = KPPasteboard::pasteboardWithMimeData(mimeData);
    KPTokenFieldDelegate fallback;
    const QVariantList objects = (mDelegate ? *mDelegate : fallback).readFromPasteboard(*this, *pasteboard);
    if (objects.isEmpty())
        return false;
    insertObjects(objects);
    return true;
}

void KPTokenField::dropEvent(QDropEvent* event)
{
    if (dropMimeData(event->mimeData()))
        event->acceptProposedAction();
}

void KPTokenField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Where rows break depends on the width.
    relayout();
}
