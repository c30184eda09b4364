#pragma once

#include "platform/core/KPObject.h"

#include <QPointer>

class QWidget;

// The player's display settings panel (its controls come with the playback view): a process-wide
// controller, made on first call on the main thread, whose panel the display-settings command
// shows and hides.
class KXDisplaySettingsController : public KPObject
{
    KP_OBJECT(KXDisplaySettingsController)
    struct SingletonTag
    {
    };

public:
    static KXDisplaySettingsController& sharedController();
    explicit KXDisplaySettingsController(SingletonTag) {}
    ~KXDisplaySettingsController() override;

    // Hides the panel when it is visible, otherwise shows it.
    void setDisplaySettingsHUD(QObject* sender = nullptr);
    // Whether the operator hid the panel ("visualControlsPanelIsHidden"); the player shows it
    // again on becoming visible unless so.
    bool panelIsHidden() const;
    void showDisplaySettingsPanel(QObject* sender = nullptr);
    void hideDisplaySettingsPanel(QObject* sender = nullptr);
    // Hides the panel with the player, keeping the remembered state.
    void justOrderOutDisplaySettingsPanel();
    bool isPanelVisible() const;
    QWidget* panel();

private:
    void setPanelIsHidden(bool hidden);
    QPointer<QWidget> mPanel;
};
