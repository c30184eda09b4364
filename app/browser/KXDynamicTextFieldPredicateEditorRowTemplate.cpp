#include "app/browser/KXDynamicTextFieldPredicateEditorRowTemplate.h"

#include <QLineEdit>
#include <algorithm>

namespace {
// What a row needs besides its controls: the scroll view's frame and margins, the row's indent,
// spacing and the remove and add buttons.
constexpr int kxRowChromeWidth = 150;
constexpr int kxMinimumTextFieldWidth = 80;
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
    int others = 0;
    for (qsizetype i = 0; i + 1 < views.size(); ++i)
        others += views.at(i)->sizeHint().width() + 4;
    return std::max(kxMinimumTextFieldWidth, int(mSuperviewWidth) - others - kxRowChromeWidth);
}

void KXDynamicTextFieldPredicateEditorRowTemplate::applyWidth()
{
    const QList<QWidget*> views = baseTemplateViews();
    if (auto* field = qobject_cast<QLineEdit*>(views.isEmpty() ? nullptr : views.last()); field && mSuperviewWidth > 0)
        field->setFixedWidth(textFieldWidth());
}

QList<QWidget*> KXDynamicTextFieldPredicateEditorRowTemplate::templateViews()
{
    applyWidth();
    return KPPredicateEditorRowTemplate::templateViews();
}
