#pragma once

#include "platform/ui/KPViewController.h"

// The row of controls in the library window's title band, over the layout "KXMainToolbarView":
// the sidebar toggles, the main view buttons (named "main<Title>Button"), offload and backup,
// and the area where the centre view shows its own toolbar ("toolbarTargetView"). Each button
// sends its action by name along the action chain. A process-wide singleton made on first call
// on the main thread; its view is loaded at once.
class KXMainToolbarViewController : public KPViewController
{
    KP_OBJECT(KXMainToolbarViewController)
    struct SingletonTag
    {
    };

public:
    static KXMainToolbarViewController& sharedController();
    explicit KXMainToolbarViewController(SingletonTag);
    ~KXMainToolbarViewController() override;

    QString nibName() const override { return QStringLiteral("KXMainToolbarView"); }

    // The action each button sends, by the button's object name.
    static QList<std::pair<QString, QString>> buttonActions();
};
