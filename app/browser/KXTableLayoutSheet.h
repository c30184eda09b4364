#pragma once

#include "platform/ui/KPWindowController.h"

#include <functional>

class QBoxLayout;

// The system beep of the table layout sheets, replaceable (tests count it); the default is
// QApplication::beep(). Setting none puts the default back; answers the previous function.
void kxTableLayoutBeep();
std::function<void()> kxSetTableLayoutBeep(std::function<void()> beep);

// The base of the layout sheets: a window built in code, run window-modally on a table's window
// through the presenter, and ended with Save (response OK) or Cancel.
class KXTableLayoutSheetController : public KPWindowController
{
    KP_OBJECT(KXTableLayoutSheetController)
public:
    // didEnd is called with the response once the sheet ends; the result flag is set by then.
    void beginSheetModalForWindow(QWidget* window, std::function<void(int returnCode)> didEnd);
    // Ends the sheet without saving.
    void cancel();
    // Sets the result flag and ends the sheet with its response.
    void closeWindowWithSave(bool save);

    // A "Cancel" and a default "Save" button at the bottom right of the window, wired to the
    // two actions.
    static void addButtons(QWidget* window, QBoxLayout* layout, std::function<void()> cancel, std::function<void()> save);

protected:
    // The result: true once the sheet ended with Save.
    bool savedOnClose() const { return mSave; }

private:
    bool mSave = false;
};
