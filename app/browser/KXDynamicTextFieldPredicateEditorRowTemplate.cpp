/*
 * Stretches a predicate row's third view, the text field, over the width left beside the pop-ups
 * and the row's buttons. The width is recomputed when the superview's width is set and again
 * whenever the views are requested.
 */
#include "app/browser/KXDynamicTextFieldPredicateEditorRowTemplate.h"

#include <QWidget>
#include <algorithm>

namespace {
// The row's remove and add buttons and the margin after them.
constexpr int kxRowButtonsWidth = 80;
constexpr int kxViewSpacing = 4;
} // namespace

std::shared_ptr<KPPredicateEditorRowTemplate> KXDynamicTextFieldPredicateEditorRowTemplate::copy() const
{
    return std::shared_ptr<KPPredicateEditorRowTemplate>(new KXDynamicTextFieldPredicateEditorRowTemplate(*this));
}

void KXDynamicTextFieldPredicateEditorRowTemplate::setSuperviewWidth(float width)
{
    mSuperviewWidth = width;
    applyWidth();
}

int KXDynamicTextFieldPredicateEditorRowTemplate::textFieldWidth() const
{
    const QList<QWidget*> views = baseTemplateViews();
    if (views.size() <= 2 || mSuperviewWidth == 0)
        return 0;
    QWidget* field = views.at(2);
    // A field placed in its row has its origin; one not yet laid out would follow the two
    // pop-ups.
    int x = field->x();
    // Without a parent or an explicit move, x() says nothing about the later position, so it is
    // estimated: pop-up hints of 100 and 90 give 104 + 94 = 198.
    if (!field->parentWidget() && !field->testAttribute(Qt::WA_Moved)) {
        x = 0;
        for (int i = 0; i < 2; ++i)
            x += views.at(i)->sizeHint().width() + kxViewSpacing;
    }
    // A superview of 500 with the field at 200 gives 500 - 200 - 80 = 220; a narrow one stops at
    // 0.
    return std::max(0, int(mSuperviewWidth) - x - kxRowButtonsWidth);
}

void KXDynamicTextFieldPredicateEditorRowTemplate::applyWidth()
{
    const QList<QWidget*> views = baseTemplateViews();
    // Repeats textFieldWidth's check because its 0 would otherwise collapse the field before any
    // superview width is known.
    if (views.size() <= 2 || mSuperviewWidth == 0)
        return;
    QWidget* field = views.at(2);
    const int width = textFieldWidth();
    field->setFixedWidth(width);
    field->setGeometry(field->x(), field->y(), width, field->height());
}

QList<QWidget*> KXDynamicTextFieldPredicateEditorRowTemplate::templateViews()
{
    applyWidth();
    return KPPredicateEditorRowTemplate::templateViews();
}
