#pragma once

#include "app/shell/KXAbstractActionTargetSelectedVersions.h"

#include <functional>

class KXUserInfo;

// Flags and rates the clips behind the selected versions. Valid as the selected-versions base,
// but invalid until the selection or the centre browser's pane first changes.
class KXActionTargetUserInfo : public KXXandorackActionTarget
{
    KP_OBJECT(KXActionTargetUserInfo)

public:
    KXActionTargetUserInfo();
    ~KXActionTargetUserInfo() override;

    void checkValidity() { mValidity.checkValidity(); }
    // "flag:" is enabled whenever owners are selected, whatever window is key; the rest follow
    // the key-window rule.
    std::optional<bool> validateMenuItem(const KPValidatedItem& item) override;
    // The title of the "flag:" item: "Unflag" when every selected owner is flagged.
    static QString flagTitle();

    void flag();
    void setRatingOfSelectedVersionsTo(quint64 rating);
    void increaseRating();
    void decreaseRating();

    // Writes each distinct owner of the selected versions once, in selection order, inside one
    // transaction of the first selected version's context.
    static void writeUserInfoOfSelectedOwners(const std::function<void(KXUserInfo&)>& write);

private:
    KXSelectedVersionsValidity mValidity;
};
