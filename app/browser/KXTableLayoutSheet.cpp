/*
 * Runs a layout sheet through the shared presenter and supplies its buttons and beep. Closing goes
 * through closeWindowWithSave(), with cancel() as the false case, so the stored result and the
 * response code agree.
 */
#include "app/browser/KXTableLayoutSheet.h"

#include "platform/ui/KPPresenter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPushButton>
#include <utility>

namespace {
std::function<void()>& kxBeepFunction()
{
    // A local static is built on first use, so the order in which files initialise their globals
    // does not matter.
    static std::function<void()> beep;
    return beep;
}
} // namespace

void kxTableLayoutBeep()
{
    if (kxBeepFunction())
        kxBeepFunction()();
    else
        QApplication::beep();
}

std::function<void()> kxSetTableLayoutBeep(std::function<void()> beep)
{
    return std::exchange(kxBeepFunction(), std::move(beep));
}

void KXTableLayoutSheetController::beginSheetModalForWindow(QWidget* window, std::function<void(int)> didEnd)
{
    // The parameter hides the window() method, hence this->: the first argument is the sheet, the
    // second the window it is attached to.
    KPPresenter::shared().beginSheet(this->window(), window, std::move(didEnd));
}

void KXTableLayoutSheetController::cancel()
{
    closeWindowWithSave(false);
}

void KXTableLayoutSheetController::closeWindowWithSave(bool save)
{
    // Set before the sheet ends, because the didEnd callback may read it through savedOnClose().
    mSave = save;
    KPPresenter::shared().endSheet(window(), save ? KPModalResponseOK : KPModalResponseCancel);
}

void KXTableLayoutSheetController::addButtons(QWidget* window, QBoxLayout* layout, std::function<void()> cancel,
                                              std::function<void()> save)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), window);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* saveButton = new QPushButton(QStringLiteral("Save"), window);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setDefault(true);
    // With the window as context object, both connections end when it is destroyed.
    QObject::connect(cancelButton, &QPushButton::clicked, window, std::move(cancel));
    QObject::connect(saveButton, &QPushButton::clicked, window, std::move(save));
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
}
