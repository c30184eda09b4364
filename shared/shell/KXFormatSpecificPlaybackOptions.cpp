/*
 * Puts a pop-up, a check box or a button with a menu in front of the player's decoding settings.
 * Settings come in through setImportSettings(), which stores them and, for the pop-up and the
 * check box, refreshes the control when they differ from those held. A user's choice travels the
 * other way, from the control through its panel to the player, and leaves the stored settings
 * untouched. The registered layouts build the controls, hand them to the panel and connect them.
 */
#include "shared/shell/KXFormatSpecificPlaybackOptions.h"

#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/rendering/KRAlexaImportSettings.h"
#include "platform/rendering/KRArriRawImportSettings.h"
#include "platform/rendering/KRLumbrelImportSettings.h"
#include "platform/rendering/KRR3DImportSettings.h"
#include "platform/ui/KPLayouts.h"
#include "shared/library/KXSharedLog.h"
#include "shared/shell/KXPlaybackViewProtocol.h"
#include "ui/kit/KIPopUpButton.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>

KP_REGISTER_CLASS(KXR3DPlaybackOptionsViewController, KXFormatSpecificPlaybackOptionsViewController);
KP_REGISTER_CLASS(KXAlexaPlaybackOptionsViewController, KXFormatSpecificPlaybackOptionsViewController);
KP_REGISTER_CLASS(KXLumbrelPlaybackOptionsViewController, KXFormatSpecificPlaybackOptionsViewController);
KP_REGISTER_CLASS(KXArriRawPlaybackOptionsViewController, KXFormatSpecificPlaybackOptionsViewController);

namespace {

// Ties a decode mode's code to the tag and title of its pop-up item. The tag is the divisor of the
// resolution, 1 for full to 8 for an eighth; no row uses 0, which leaves it free to mean an
// unlisted mode.
struct KXR3DMode
{
    std::uint32_t code;
    int tag;
    const char* title;
};
constexpr KXR3DMode kKXR3DModes[] = {{KRR3DImportSettings::kDecodeModeFullPremium, 1, "Full Premium"},
                                     {KRR3DImportSettings::kDecodeModeHalfGood, 2, "Half Good"},
                                     {KRR3DImportSettings::kDecodeModeQuarterGood, 4, "Quarter Good"},
                                     {KRR3DImportSettings::kDecodeModeEighthGood, 8, "Eighth Good"}};

QWidget* kxOptionsRow(QWidget* control)
{
    auto* view = new QWidget;
    view->resize(160, 24);
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(4, 2, 4, 2);
    // Adding the control to the layout makes it a child of the view, so it is destroyed with the
    // view.
    layout->addWidget(control);
    return view;
}

const KPLayoutRegistration kKXR3DLayout("R3DPlaybackOptions", [](KPResponder& owner) -> QWidget* {
    auto* panel = dynamic_cast<KXR3DPlaybackOptionsViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* popUp = new KIPopUpButton;
    for (const KXR3DMode& mode : kKXR3DModes)
        popUp->addItem(QString::fromLatin1(mode.title), mode.tag);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so
    // updateControls() does not send the mode back to the player.
    QObject::connect(popUp, &QComboBox::activated, popUp,
                     [panel, popUp](int index) { panel->changeDecodeResolution(popUp->itemData(index).toInt()); });
    panel->setDecodeResolutionPopUp(popUp);
    return kxOptionsRow(popUp);
});

QWidget* kxBypassLayout(KPResponder& owner)
{
    // The cast is to the common base class, which lets one function serve both layouts registered
    // below.
    auto* panel = dynamic_cast<KXBypassFilteringPlaybackOptionsViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* box = new QCheckBox(QStringLiteral("Bypass Filtering"));
    // clicked, unlike toggled, is not emitted by setChecked(), so refreshing the box from the
    // settings does not reach the player.
    QObject::connect(box, &QCheckBox::clicked, box, [panel, box] { panel->setBypassFiltering(box); });
    panel->setBypassFilteringCheckBox(box);
    return kxOptionsRow(box);
}
const KPLayoutRegistration kKXAlexaLayout("AlexaPlaybackOptions", kxBypassLayout);
const KPLayoutRegistration kKXLumbrelLayout("KXLumbrelPlaybackOptionsViewController", kxBypassLayout);

const KPLayoutRegistration kKXArriRawLayout("KXArriRawPlaybackOptionsViewController", [](KPResponder& owner) -> QWidget* {
    auto* panel = dynamic_cast<KXArriRawPlaybackOptionsViewController*>(&owner);
    if (!panel)
        return nullptr;
    auto* button = new QPushButton(QStringLiteral("ARRIRAW Decoding"));
    QObject::connect(button, &QPushButton::clicked, button, [panel, button] { panel->showMenu(button); });
    panel->setResolutionPopUp(button);
    return kxOptionsRow(button);
});

} // namespace

// Base

KXFormatSpecificPlaybackOptionsViewController::~KXFormatSpecificPlaybackOptionsViewController() = default;

bool KXFormatSpecificPlaybackOptionsViewController::initWithPlaybackController(KXPlaybackViewProtocol* player)
{
    if (!KPLayouts::hasLayout(nibName()))
        return false;
    // The player is stored before the view is loaded, so it is already in place when the controls
    // are built and connected.
    mPlayer = player;
    return loadView();
}

// Every concrete panel has to override this; reaching the base version raises an exception that
// names the object's class.
void KXFormatSpecificPlaybackOptionsViewController::setImportSettings(const std::shared_ptr<KRImportSettings>&)
{
    KPException::raise(KPInvalidArgumentException,
                       kpFormat("-[%@ setImportSettings:]: unrecognized selector sent to instance %p", className(),
                                static_cast<const void*>(this)));
}

// Tells the caller whether a refresh is due. Two nulls, the same object, or a different object
// with equal content count as no change, and the object already held is then kept. An object
// altered in place and passed again is therefore not noticed; a change has to arrive as a new
// object.
bool KXFormatSpecificPlaybackOptionsViewController::storeImportSettings(const std::shared_ptr<KRImportSettings>& settings)
{
    if (settings == mSettings || (settings && mSettings && settings->isEqual(*mSettings)))
        return false;
    mSettings = settings;
    return true;
}

// R3D

int KXR3DPlaybackOptionsViewController::tagOfDecodeMode(std::uint32_t mode)
{
    for (const KXR3DMode& known : kKXR3DModes)
        if (known.code == mode)
            return known.tag;
    return 0;
}

std::uint32_t KXR3DPlaybackOptionsViewController::decodeModeOfTag(int tag)
{
    for (const KXR3DMode& known : kKXR3DModes)
        if (known.tag == tag)
            return known.code;
    return 0;
}

void KXR3DPlaybackOptionsViewController::setImportSettings(const std::shared_ptr<KRImportSettings>& settings)
{
    if (storeImportSettings(settings))
        updateControls();
}

void KXR3DPlaybackOptionsViewController::updateControls()
{
    // Counted before the check for a pop-up, so an update without a control counts too.
    countUpdate();
    auto settings = std::dynamic_pointer_cast<KRR3DImportSettings>(importSettings());
    if (!mPopUp)
        return;
    // Half Good gives tag 2 and selects index 1. Missing settings, settings of another class or an
    // unlisted code give 0, for which findData() returns -1.
    const int tag = settings ? tagOfDecodeMode(settings->videoDecodeMode()) : 0;
    // A mode without item selects none.
    mPopUp->setCurrentIndex(mPopUp->findData(tag));
}

void KXR3DPlaybackOptionsViewController::changeDecodeResolution(int tag)
{
    const std::uint32_t mode = decodeModeOfTag(tag);
    // A tag outside the table yields 0 and is dropped, so the player receives only listed modes.
    if (mode && playbackController())
        playbackController()->setR3DDecodeMode(mode);
}

// ALEXA and log

void KXBypassFilteringPlaybackOptionsViewController::setImportSettings(const std::shared_ptr<KRImportSettings>& settings)
{
    if (storeImportSettings(settings))
        updateControls();
}

void KXBypassFilteringPlaybackOptionsViewController::updateControls()
{
    countUpdate();
    const auto settings = importSettings();
    if (!mCheckBox)
        return;
    // The order matters: colorSpaceOf() casts without checking, so acceptsSettings() has to
    // confirm the class first, and both need settings that are not null.
    const bool usable = settings && acceptsSettings(*settings) && colorSpaceAllowsBypass(colorSpaceOf(*settings));
    mCheckBox->setEnabled(usable);
    // A box that cannot be used is also cleared, even if the settings have bypassing switched on.
    mCheckBox->setChecked(usable && settings->bypassFiltering());
}

void KXBypassFilteringPlaybackOptionsViewController::setBypassFiltering(QObject* sender)
{
    // Only the panel's own check box may change the player; another sender, or a call before there
    // is a player, is ignored.
    if (!sender || sender != mCheckBox || !playbackController())
        return;
    // By the time clicked is emitted the box has already switched, so its state is the new choice
    // and is passed on as it is.
    playbackController()->setBypassFiltering(mCheckBox->isChecked());
}

qint64 KXAlexaPlaybackOptionsViewController::colorSpaceOf(const KRImportSettings& settings) const
{
    return static_cast<const KRAlexaImportSettings&>(settings).colorSpace();
}

bool KXAlexaPlaybackOptionsViewController::acceptsSettings(const KRImportSettings& settings) const
{
    return dynamic_cast<const KRAlexaImportSettings*>(&settings) != nullptr;
}

qint64 KXLumbrelPlaybackOptionsViewController::colorSpaceOf(const KRImportSettings& settings) const
{
    return static_cast<const KRLumbrelImportSettings&>(settings).colorSpace();
}

bool KXLumbrelPlaybackOptionsViewController::acceptsSettings(const KRImportSettings& settings) const
{
    return dynamic_cast<const KRLumbrelImportSettings*>(&settings) != nullptr;
}

// ARRIRAW

KXArriRawPlaybackOptionsViewController::~KXArriRawPlaybackOptionsViewController() = default;

void KXArriRawPlaybackOptionsViewController::setImportSettings(const std::shared_ptr<KRImportSettings>& settings)
{
    // The result is not needed: the menu has no marks to refresh until showMenu() opens it, and
    // that brings them up to date.
    storeImportSettings(settings);
}

// Builds the menu on first use and returns the same one afterwards. Mode items have consecutive
// tags from kFirstModeTag up to, but not including, kEndModeTag, so a mode is its tag less
// kFirstModeTag.
QMenu* KXArriRawPlaybackOptionsViewController::menu()
{
    if (mMenu)
        return mMenu.get();
    mMenu = std::make_unique<QMenu>();
    auto add = [this](const QString& title, int tag) {
        QAction* item = mMenu->addAction(title);
        item->setData(tag);
        item->setCheckable(true);
        // If bypassing is shown as off, the click turns the mark on, the handler turns it off
        // again and changeSettingsFromMenu() then asks for on. The mark changes for good only when
        // updateMenu() next reads the settings. setChecked() does not emit triggered, so the
        // handler does not call itself.
        QObject::connect(item, &QAction::triggered, item, [this, item] {
            // The trigger has already flipped a checkable item; the choice is about its shown state.
            item->setChecked(!item->isChecked());
            changeSettingsFromMenu(item);
        });
    };
    add(QStringLiteral("Bypass Filtering"), kBypassTag);
    mMenu->addSeparator();
    for (int mode = 0; mode < kEndModeTag - kFirstModeTag; ++mode)
        add(kpFormat("Decode Mode %d", mode), kFirstModeTag + mode);
    return mMenu.get();
}

void KXArriRawPlaybackOptionsViewController::updateMenu(QMenu* target)
{
    if (!target)
        return;
    // Without settings, or with those of another class, this is null and every mark is cleared.
    const auto settings = std::dynamic_pointer_cast<KRArriRawImportSettings>(importSettings());
    for (QAction* item : target->actions()) {
        // A separator carries no tag of its own; its empty data would read as 0.
        if (item->isSeparator())
            continue;
        const int tag = item->data().toInt();
        if (tag == kBypassTag)
            item->setChecked(settings && settings->bypassFiltering());
        else if (tag >= kFirstModeTag && tag < kEndModeTag)
            item->setChecked(settings && tag - kFirstModeTag == settings->videoDecodeMode());
    }
}

void KXArriRawPlaybackOptionsViewController::showMenu(QWidget* sender)
{
    if (!sender)
        return;
    QMenu* shown = menu();
    // The marks are set before the menu opens, since settings may have changed since it was last
    // shown.
    updateMenu(shown);
    shown->setFont(sender->font());
    // The menu opens at the button's lower left corner: for a button 24 high, at its point (0,
    // 24). popup() returns at once, so the menu has to outlive this call, which mMenu ensures.
    shown->popup(sender->mapToGlobal(QPoint(0, sender->height())));
}

void KXArriRawPlaybackOptionsViewController::changeSettingsFromMenu(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || !playbackController())
        return;
    const int tag = item->data().toInt();
    if (tag == kBypassTag) {
        // The item still shows the state from before the click, so the opposite is what the user
        // asked for.
        playbackController()->setBypassFiltering(!item->isChecked());
    } else if (tag >= kEndModeTag) {
        // menu() creates no item with such a tag. It is logged as an error with the class, method
        // and object, and the player is left alone.
        const QVariantMap metaData{{QStringLiteral("class"), className()},
                                   {QStringLiteral("prettyFunctionOutput"),
                                    QStringLiteral("-[KXArriRawPlaybackOptionsViewController changeSettingsFromMenu:]")},
                                   {QStringLiteral("pointer"), QString::asprintf("%p", static_cast<const void*>(this))}};
        KULogger::logMessage(kpFormat("unknown ARRIRAWWindow shows up with sequential suffix options settings tag: %d", tag),
                             0, QStringLiteral("error"), KXSharedLogModule, metaData);
    } else {
        // Undoes the offset added in menu(): the item tagged kFirstModeTag + 2 sends mode 2.
        playbackController()->setArriRawDecodeMode(tag - kFirstModeTag);
    }
}
