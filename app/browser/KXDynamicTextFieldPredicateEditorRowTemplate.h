#pragma once

#include "platform/ui/KPPredicateEditorRowTemplate.h"

// A row template whose value is a text field that takes the width its container leaves after
// the row's other controls and buttons.
class KXDynamicTextFieldPredicateEditorRowTemplate : public KPPredicateEditorRowTemplate
{
    KP_OBJECT(KXDynamicTextFieldPredicateEditorRowTemplate)

public:
    using KPPredicateEditorRowTemplate::KPPredicateEditorRowTemplate;

    std::shared_ptr<KPPredicateEditorRowTemplate> copy() const override;
    QList<QWidget*> templateViews() override;

    float superviewWidth() const { return mSuperviewWidth; }
    void setSuperviewWidth(float width);
    // The text field's width for the container's width (at least its minimum).
    int textFieldWidth() const;

protected:
    KXDynamicTextFieldPredicateEditorRowTemplate(const KXDynamicTextFieldPredicateEditorRowTemplate& other) = default;

private:
    void applyWidth();

    float mSuperviewWidth = 0;
};
