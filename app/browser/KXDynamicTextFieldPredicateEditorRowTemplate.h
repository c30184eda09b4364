#pragma once

#include "platform/ui/KPPredicateEditorRowTemplate.h"

// A row template whose value is a text field as wide as the editor leaves it: the editor's
// width less the field's x origin and 80 for the row's buttons. Copies keep the width.
class KXDynamicTextFieldPredicateEditorRowTemplate : public KPPredicateEditorRowTemplate
{
    KP_OBJECT(KXDynamicTextFieldPredicateEditorRowTemplate)

public:
    using KPPredicateEditorRowTemplate::KPPredicateEditorRowTemplate;

    std::shared_ptr<KPPredicateEditorRowTemplate> copy() const override;
    QList<QWidget*> templateViews() override;

    float superviewWidth() const { return mSuperviewWidth; }
    void setSuperviewWidth(float width);
    // The text field's width for the editor's width (0 while no width is set).
    int textFieldWidth() const;

protected:
    KXDynamicTextFieldPredicateEditorRowTemplate(const KXDynamicTextFieldPredicateEditorRowTemplate& other) = default;

private:
    void applyWidth();

    float mSuperviewWidth = 0;
};
