#pragma once

#include "app/info/KXEditPanelKinds.h"

class KPAttributedString;
class KUCalc;

// Typed timecode for the start timecode of clips ("videoClip.timecodeRange.startTC", numbered
// one after the other when the sequential check box is on) and the in and out points of
// versions ("inPointTC", "outPointTC"), each version at its clip's own rate; in and out points
// that are set or typed stay inside the clip, unset ones (-1) stay unset.
class KXTimecodeEditPanelController : public KXSimpleEditPanelController
{
    KP_OBJECT(KXTimecodeEditPanelController)
public:
    explicit KXTimecodeEditPanelController(const QString& windowNibName = QStringLiteral("KXTimecodeEditPanel"));
    ~KXTimecodeEditPanelController() override;
    KUCalc& timecodeCalculator() const { return *mCalculator; }
    QCheckBox* sequentialCheckboxButton() const;
    void setSequentialCheckboxButton(QCheckBox* button);

    void apply() override;
    void setTimecodeOfSelectedVersionsTo(const QString& text);
    void controlTextDidChange() override;
    void applyCheckbox() override;
    // The typed text coloured by the calculator: its point in time black, the rest red.
    KPAttributedString colorizedNextValue() const;

private:
    std::unique_ptr<KUCalc> mCalculator;
    QPointer<QCheckBox> mSequentialCheckboxButton;
};
