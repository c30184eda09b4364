#pragma once

#include "app/shell/KXFastUserInfoSpecificContentController.h"

#include <QHash>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <QLabel>

class KXHUDWindow;

// Quick user-info HUD types (0: none).
enum : qint64 {
    KXFastUserInfoHUDTypeNone = 0,
    KXFastUserInfoHUDTypeComment = 1414,
    KXFastUserInfoHUDTypeRating = 1415,
    KXFastUserInfoHUDTypeLabel = 1416,
    KXFastUserInfoHUDTypeCuePoints = 1417,
    KXFastUserInfoHUDTypeSceneShotTake = 1418,
    KXFastUserInfoHUDTypeTimecode = 1419,
};
// The directions of a clip jump handed to the scene, shot and take content before it.
enum : qint64 {
    KXFastUserInfoJumpToNextClip = 1567,
    KXFastUserInfoJumpToPreviousClip = 1568,
};

// Asked to close the HUD by its close control.
class KXFastUserInfoHUDShouldCloseDelegate
{
public:
    virtual ~KXFastUserInfoHUDShouldCloseDelegate() = default;
    virtual void fastUserInfoHUDShouldClose() = 0;
};

// The quick user-info HUD's one content (layout "FastUserInfoHUD": the title of the content
// shown, a close control and the placeholder of the content's view). It swaps the contents in
// and out, making each the first time its type is shown and keeping it, and resizes the HUD
// to them. A process-wide singleton made on first call on the main thread.
class KXFastUserInfoHUDContentController : public KXMainAbstractViewController
{
    KP_OBJECT(KXFastUserInfoHUDContentController)
    struct SingletonTag
    {
    };

public:
    static KXFastUserInfoHUDContentController& sharedController();
    explicit KXFastUserInfoHUDContentController(SingletonTag);
    ~KXFastUserInfoHUDContentController() override;

    using Contents = QHash<QString, std::shared_ptr<KXFastUserInfoSpecificContentController>>;

    QWidget* fastUserInfoContentPlaceholder() const { return mPlaceholder; }
    void setFastUserInfoContentPlaceholder(QWidget* placeholder) { mPlaceholder = placeholder; }
    QLabel* titleField() const { return mTitle; }
    void setTitleField(QLabel* title) { mTitle = title; }
    // By the decimal text of the type ("%i").
    Contents loadedFastUserInfoSpecificContentViewControllers() const { return mContents; }
    void setLoadedFastUserInfoSpecificContentViewControllers(const Contents& contents) { mContents = contents; }
    std::shared_ptr<KXFastUserInfoSpecificContentController> currentFastUserInfoSpecificContentController() const
    {
        return mContent;
    }
    void setCurrentFastUserInfoSpecificContentController(std::shared_ptr<KXFastUserInfoSpecificContentController> content);
    // Observable "fastUserInfoHUDType".
    qint64 fastUserInfoHUDType() const { return mType; }
    void setFastUserInfoHUDType(qint64 type);
    KXFastUserInfoHUDShouldCloseDelegate* fastUserInfoHUDShouldCloseDelegate() const { return mCloseDelegate; }
    void setFastUserInfoHUDShouldCloseDelegate(KXFastUserInfoHUDShouldCloseDelegate* delegate) { mCloseDelegate = delegate; }

    // Shows the type's content (made when first needed) and gives it the keyboard; 0 shows none.
    void showFormatSpecificViewWithFastUserInfoHUDType(qint64 type);
    // A new content of the type, kept under its key; null for any other type or when its
    // layout cannot be loaded.
    std::shared_ptr<KXFastUserInfoSpecificContentController> loadViewControllerForFastUserInfoType(qint64 type);
    // Sizes the HUD for a content of those bounds, keeping its margins, its top edge and its
    // horizontal centre, inside its allowed frame.
    void updatePositionOfHUDWindowWithNewBounds(const QRectF& bounds);
    void closeHUD(QObject* sender);

    // The panel the view is shown in, null while it is in none.
    KXHUDWindow* hudWindow() const;
    // The panel is up (ordered front, not fading out).
    bool isWindowVisible() const;
    // Lays the title, close control, placeholder and content out for the view's size.
    void layoutHUD();

    QVariant valueForKey(const QString& key) const override;

private:
    QPointer<QWidget> mPlaceholder;
    QPointer<QLabel> mTitle;
    Contents mContents;
    std::shared_ptr<KXFastUserInfoSpecificContentController> mContent;
    qint64 mType = KXFastUserInfoHUDTypeNone;
    KXFastUserInfoHUDShouldCloseDelegate* mCloseDelegate = nullptr;
};
