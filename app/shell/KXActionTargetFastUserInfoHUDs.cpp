/*
 * Turns six selectors into one toggle over a single HUD window, telling them apart by a type
 * number. The constructor builds the window controller over the player's view if there is a
 * player, and showFastUserInfoHUDWithType() attaches the view later if there was none. What is on
 * screen is asked of the shared content controller at each command, so this class keeps no copy of
 * it.
 */
#include "app/shell/KXActionTargetFastUserInfoHUDs.h"

#include "app/shell/KXFastUserInfoHUDWindowController.h"
#include "platform/core/KPClassRegistry.h"
#include "shared/shell/KXPlaybackView.h"
#include "shared/shell/KXPlaybackViewProtocol.h"

KP_REGISTER_CLASS(KXActionTargetFastUserInfoHUDs, KXXandorackActionTarget);

KXActionTargetFastUserInfoHUDs::KXActionTargetFastUserInfoHUDs()
{
    KXPlaybackViewProtocol* shown = player();
    if (auto* observed = dynamic_cast<KPObject*>(shown))
        mShownObservation = kpObserve(observed, QStringLiteral("isShown"), KPKeyValueObservingOptions{},
                                      [this](const QString&, KPObject*, const KPKeyValueChange&) {
                                          setValid(KXXandorackActionTarget::isPlayerShown());
                                      });
    const std::pair<const char*, qint64> commands[] = {
        {"setCommentHUD:", KXFastUserInfoHUDTypeComment},
        {"setRatingHUD:", KXFastUserInfoHUDTypeRating},
        {"setLabelHUD:", KXFastUserInfoHUDTypeLabel},
        {"setCuePointsHUD:", KXFastUserInfoHUDTypeCuePoints},
        {"setSceneTakeShotHUD:", KXFastUserInfoHUDTypeSceneShotTake},
        {"setTimecodeHUD:", KXFastUserInfoHUDTypeTimecode},
    };
    QStringList selectors;
    for (const auto& [selector, type] : commands) {
        selectors.append(QString::fromLatin1(selector));
        // The table is local to the constructor, so each handler captures its own copy of the
        // type.
        setActionHandler(QString::fromLatin1(selector), [this, type = type](QObject*) { showFastUserInfoHUDWithType(type); });
    }
    setSelectors(selectors);
    mHUD = std::make_unique<KXFastUserInfoHUDWindowController>();
    mHUD->initWithParentView(shown ? shown->playbackView() : nullptr, &KXFastUserInfoHUDContentController::sharedController(),
                             dynamic_cast<KXMainWindow*>(mainWindow()), shown);
}

KXActionTargetFastUserInfoHUDs::~KXActionTargetFastUserInfoHUDs()
{
    // The callback captures this, so the observation ends before the other members go.
    mShownObservation.reset();
    mHUD.reset();
}

void KXActionTargetFastUserInfoHUDs::showFastUserInfoHUDWithType(qint64 type)
{
    // Without a player at construction the HUD has no parent view; the first command given once a
    // player exists attaches and positions it.
    if (!mHUD->parentView())
        if (KXPlaybackViewProtocol* shown = player()) {
            mHUD->setParentView(shown->playbackView());
            mHUD->setInitialPosition();
        }
    mHUD->embedContentView();
    KXFastUserInfoHUDContentController& content = KXFastUserInfoHUDContentController::sharedController();
    // With the rating HUD up, setRatingHUD: hides it, while setLabelHUD: fails this test and swaps
    // the content.
    if (content.fastUserInfoHUDType() == type && content.isWindowVisible()) {
        mHUD->orderOutPlaybackViewHUD();
        return;
    }
    content.showFormatSpecificViewWithFastUserInfoHUDType(type);
    mHUD->orderFrontPlaybackViewHUD();
}
