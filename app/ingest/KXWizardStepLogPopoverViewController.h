#pragma once

#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>

class KPPopover;
#include <QPlainTextEdit>

// The content of a wizard step's log popover: the log text in a read-only text view and a close
// button that closes the popover. Its layout is "KXWizardStepLogPopoverViewController".
class KXWizardStepLogPopoverViewController : public KUViewController
{
    KP_OBJECT(KXWizardStepLogPopoverViewController)

public:
    KXWizardStepLogPopoverViewController();
    ~KXWizardStepLogPopoverViewController() override;

    QString logText() const { return mLogText; }
    // Shown at once when the view is loaded.
    void setLogText(const QString& text);
    // Not owned: the step that shows the popover keeps it.
    KPPopover* popover() const { return mPopover; }
    void setPopover(KPPopover* popover) { mPopover = popover; }
    QPlainTextEdit* textView() const { return mTextView; }
    void setTextView(QPlainTextEdit* textView) { mTextView = textView; }

    void closePopover(QObject* sender);
    void viewDidLoad() override;

private:
    QString mLogText;
    KPPopover* mPopover = nullptr;
    QPointer<QPlainTextEdit> mTextView;
};
