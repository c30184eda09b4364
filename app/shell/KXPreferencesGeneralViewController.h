#pragma once

#include "platform/ui/KPViewController.h"

#include <QList>
#include <memory>

class KXSummaryViewPosition;
class XBEnumHashMode;
class QScreen;

// The general preferences pane (layout "KXPreferencesGeneralView"): the job engine's concurrency
// limits, the copy hash mode, the summary view's side, the full-screen playback screen
// ("screenIndex" into screenInfo) and the checksum switch of offloads without copy, all in the
// user defaults.
class KXPreferencesGeneralViewController : public KPViewController
{
    KP_OBJECT(KXPreferencesGeneralViewController)
public:
    KXPreferencesGeneralViewController();
    ~KXPreferencesGeneralViewController() override;
    QString nibName() const override { return QStringLiteral("KXPreferencesGeneralView"); }

    // The five defaults of the pane: task counts 2 and 1, job queue widths 1 and 1, no
    // checksums without copy. Runs once.
    static void registerDefaults();

    std::shared_ptr<KXSummaryViewPosition> summaryViewPosition() const { return mSummaryViewPosition; }
    // The screens attached when the pane was made.
    QList<QScreen*> screenInfo() const { return mScreenInfo; }
    std::shared_ptr<XBEnumHashMode> theCopyHashMode() const { return mTheCopyHashMode; }

private:
    std::shared_ptr<KXSummaryViewPosition> mSummaryViewPosition;
    QList<QScreen*> mScreenInfo;
    std::shared_ptr<XBEnumHashMode> mTheCopyHashMode;
};
