#pragma once

#include "app/browser/KXColorizedSearchField.h"
#include "platform/core/KPKeyValueObserving.h"
#include "utilities/operations/ui/KUViewController.h"

#include <QPointer>
#include <memory>

class KPAnimation;
class KXMainBrowserViewController;
class KXTableHeaderMenuButton;

// The strip above the centre browser: the clip search field (table and collection tabs, half
// width until it is edited), the clip table's column menu button (table tab) and the area of
// the player's controls (player tab). Each area's width is its maximum width; a tab switch sets
// it at once, the search field's focus changes animate it on the application clock.
class KXMainBrowserToolbarViewController : public KUViewController, public KXColorizedSearchFieldDelegate
{
    KP_OBJECT(KXMainBrowserToolbarViewController)
public:
    static constexpr double kSearchFieldWidthInitial = 220.0;
    static constexpr double kPlayerAreaWidthInitial = 320.0;
    static constexpr double kOutlineAreaWidthInitial = 44.0;

    // Over the shared centre browser, or a test's; the view is loaded at once.
    explicit KXMainBrowserToolbarViewController(KXMainBrowserViewController* browser = nullptr);
    ~KXMainBrowserToolbarViewController() override;

    QString nibName() const override { return QStringLiteral("KXMainBrowserToolbarView"); }

    KXColorizedSearchField* searchField() const { return mSearchField; }
    KXTableHeaderMenuButton* tableHeaderMenuButton() const;
    QWidget* targetViewPlayer() const { return mTargetViewPlayer; }
    QWidget* targetViewOutline() const { return mTargetViewOutline; }
    // The areas' width constants (where an animation ends), and the initial widths recorded.
    double searchFieldWidth() const { return mSearchWidth; }
    double targetViewPlayerWidth() const { return mPlayerWidth; }
    double targetViewOutlineWidth() const { return mOutlineWidth; }
    double searchFieldWidthInitial() const { return mSearchWidthInitial; }

    // Filled by the layout.
    void setSearchField(KXColorizedSearchField* field) { mSearchField = field; }
    void setTableHeaderMenuButton(KXTableHeaderMenuButton* button);
    void setTargetViewPlayer(QWidget* view) { mTargetViewPlayer = view; }
    void setTargetViewOutline(QWidget* view) { mTargetViewOutline = view; }

    void awakeFromNib();
    void viewDidLoad() override { awakeFromNib(); }

    // The search field's action: its text, an empty one included.
    void updateFilter();
    void searchFieldWillBecomeFirstResponder(KXColorizedSearchField& field) override;
    void searchFieldWillResignFirstResponder(KXColorizedSearchField& field) override;

private:
    void tabViewIndexDidChange();
    void setSearchFieldWidth(double width, bool animated);
    void setPlayerWidth(double width);
    void setOutlineWidth(double width);
    KXMainBrowserViewController* browser() const;

    KXMainBrowserViewController* mBrowser = nullptr;
    QPointer<KXColorizedSearchField> mSearchField;
    QPointer<KXTableHeaderMenuButton> mTableHeaderMenuButton;
    QPointer<QWidget> mTargetViewPlayer;
    QPointer<QWidget> mTargetViewOutline;
    double mSearchWidth = 0;
    double mSearchWidthInitial = 0;
    double mPlayerWidth = 0;
    double mPlayerWidthInitial = 0;
    double mOutlineWidth = 0;
    double mOutlineWidthInitial = 0;
    std::shared_ptr<KPAnimation> mSearchAnimation;
    bool mDidAwakeFromNib = false;
    KPKeyValueObservation mTabObservation;
};
