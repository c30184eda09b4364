/*
 * Registers a builder that makes the popover's view and hands its text view to the controller,
 * which keeps the shown text in step with the stored log text. The text may arrive before or after
 * the view exists: setLogText stores it and also writes it to a text view that is already there,
 * while viewDidLoad writes the stored text into a newly built one.
 */
#include "app/ingest/KXWizardStepLogPopoverViewController.h"

#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPopover.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const KPLayoutRegistration
    kKXWizardStepLogPopoverLayout("KXWizardStepLogPopoverViewController", [](KPResponder& owner) -> QWidget* {
        auto* controller = dynamic_cast<KXWizardStepLogPopoverViewController*>(&owner);
        // An owner of another type gets no view.
        if (!controller)
            return nullptr;
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("KXWizardStepLogPopoverView"));
        auto* layout = new QVBoxLayout(view);
        auto* textView = new QPlainTextEdit(view);
        textView->setReadOnly(true);
        textView->setMinimumSize(420, 240);
        layout->addWidget(textView);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* close = new QPushButton(QStringLiteral("Close"), view);
        close->setObjectName(QStringLiteral("closeButton"));
        buttons->addWidget(close);
        layout->addLayout(buttons);
        controller->setTextView(textView);
        // With the view as context, the connection ends when the view is destroyed.
        QObject::connect(close, &QPushButton::clicked, view, [controller, close] { controller->closePopover(close); });
        return view;
    });
} // namespace

KXWizardStepLogPopoverViewController::KXWizardStepLogPopoverViewController() = default;
KXWizardStepLogPopoverViewController::~KXWizardStepLogPopoverViewController() = default;

void KXWizardStepLogPopoverViewController::setLogText(const QString& text)
{
    mLogText = text;
    // Null until the layout has run, and again once the text view is destroyed, because the field
    // is a QPointer.
    if (mTextView)
        mTextView->setPlainText(text);
}

void KXWizardStepLogPopoverViewController::closePopover(QObject* sender)
{
    (void)sender;
    if (mPopover)
        mPopover->performClose();
}

void KXWizardStepLogPopoverViewController::viewDidLoad()
{
    KUViewController::viewDidLoad();
    if (mTextView)
        mTextView->setPlainText(mLogText);
}
