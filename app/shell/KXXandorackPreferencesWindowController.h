#pragma once

#include "ui/kit/KIPreferencesWindowController.h"

#include <QToolBar>

// The preferences window (layout "KXPreferencesWindow"), a process-wide singleton made on first
// call on the main thread. Its toolbar has one item per pane of the table, hidden panes
// removed; every switch makes the pane's controller anew.
class KXXandorackPreferencesWindowController : public KIPreferencesWindowController
{
    KP_OBJECT(KXXandorackPreferencesWindowController)
    struct SingletonTag
    {
    };

public:
    static KXXandorackPreferencesWindowController& sharedController();
    explicit KXXandorackPreferencesWindowController(SingletonTag);
    QString nibName() const override { return QStringLiteral("KXPreferencesWindow"); }
    QString defaultIdentifier() const override { return QStringLiteral("general"); }
    // "kxarchive"; "fxPlugs" as well where no plug-in install data is installed.
    QSet<QString> hiddenIdentifier() const override;
    QMap<QString, QString> controllerIdentifiers() const override;
    float minimumWindowWidth() const override { return 580.0f; }

    void showFormatOptionsPreferences() { switchToViewWithIdentifier(QStringLiteral("formatOptions")); }
    void showBackupPreferences() { switchToViewWithIdentifier(QStringLiteral("backup")); }
    void showLabelPreferences() { switchToViewWithIdentifier(QStringLiteral("labels")); }
    void showKXArcvhivePreferences() { switchToViewWithIdentifier(QStringLiteral("kxarchive")); }
    void showHeraldPreferences() { switchToViewWithIdentifier(QStringLiteral("herald")); }
    void showUpdriftUpdaterPreferences() { switchToViewWithIdentifier(QStringLiteral("updriftUpdater")); }
    void showKXFxPlugsPreferences() { switchToViewWithIdentifier(QStringLiteral("fxPlugs")); }
    void showVisualControlsPreferences() { switchToViewWithIdentifier(QStringLiteral("visualControls")); }
    void showGeneralPreferences() { switchToViewWithIdentifier(QStringLiteral("general")); }
    void showIngestPreferences() { switchToViewWithIdentifier(QStringLiteral("ingest")); }
};
