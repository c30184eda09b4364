#pragma once

#include "ui/kit/KIPreferencesWindowController.h"

#include <QToolBar>

// The preferences window, a process-wide singleton made on first call on the main thread (its
// panes come with the preferences).
class KXXandorackPreferencesWindowController : public KIPreferencesWindowController
{
    KP_OBJECT(KXXandorackPreferencesWindowController)
    struct SingletonTag
    {
    };

public:
    static KXXandorackPreferencesWindowController& sharedController();
    explicit KXXandorackPreferencesWindowController(SingletonTag) {}
    QString nibName() const override { return QStringLiteral("XandorackPreferences"); }
    QSet<QString> hiddenIdentifier() const override { return {QStringLiteral("kxarchive")}; }
    QMap<QString, QString> controllerIdentifiers() const override
    {
        return {{QStringLiteral("backup"), QStringLiteral("KXPreferencesBackupViewController")},
                {QStringLiteral("labels"), QStringLiteral("KXPreferencesLabelViewController")},
                {QStringLiteral("kxarchive"), QStringLiteral("KXPreferencesKXArchiveViewController")}};
    }
};
