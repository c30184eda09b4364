/*
 * Draws a line edit over its own rounded background and tells an optional delegate about focus
 * changes. Gaining the focus is reported straight from the focus-in event. Losing it is checked on
 * a later main-thread turn and reported only if the field still lacks the focus then.
 */
#include "app/browser/KXColorizedSearchField.h"

#include "app/browser/KXColorizedSearchFieldCell.h"
#include "platform/core/KPMainThread.h"

#include <QPainter>
#include <QPointer>

namespace {
const QColor kSearchFieldBackground(58, 58, 58);
} // namespace

KXColorizedSearchField::KXColorizedSearchField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setClearButtonEnabled(true);
    setPlaceholderText(QStringLiteral("Search"));
    setTextMargins(int(KXColorizedSearchFieldCell::kCornerRadius) - 2, 0, 2, 0);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, Qt::white);
    // Keeps QLineEdit from painting an opaque base over the rounded drawing that paintEvent puts
    // down first.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, Qt::darkGray);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(palette);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

bool KXColorizedSearchField::isFirstResponder() const
{
    return hasFocus();
}

void KXColorizedSearchField::checkFirstResponder()
{
    if (!isFirstResponder() && mDelegate)
        mDelegate->searchFieldWillResignFirstResponder(*this);
}

void KXColorizedSearchField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (mDelegate)
        mDelegate->searchFieldWillBecomeFirstResponder(*this);
}

void KXColorizedSearchField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The new focus is known one turn of the event loop later.
    QPointer<KXColorizedSearchField> field(this);
    // The guarded pointer turns the queued call into a no-op if the field is destroyed before it
    // runs.
    KPMainThread::perform([field] {
        if (field)
            field->checkFirstResponder();
    });
}

void KXColorizedSearchField::paintEvent(QPaintEvent* event)
{
    {
        // The inner scope ends this painter before QLineEdit opens its own, as a widget takes one
        // active painter at a time.
        QPainter painter(this);
        KXColorizedSearchFieldCell::draw(painter, QRectF(rect()), kSearchFieldBackground);
    }
    QLineEdit::paintEvent(event);
}
