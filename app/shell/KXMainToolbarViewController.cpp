/*
 * Builds the main toolbar's row of controls and makes each button send a named action. The layout
 * registration ties the builder to the name that nibName() returns, so the controller's loadView()
 * reaches it. The builder first places all the buttons, then walks buttonActions() and connects
 * each one by its object name. A toggle whose action nobody answers is put back to its former
 * state.
 */
#include "app/shell/KXMainToolbarViewController.h"

#include "app/shell/KXShellImages.h"
#include "platform/core/KPException.h"
#include "platform/core/KPMainThread.h"
#include "platform/ui/KPApplication.h"
#include "platform/ui/KPLayouts.h"
#include "ui/kit/KIMenuButton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Set by the first construction and not cleared by the destructor, so a second controller is
// refused even after the first has gone.
bool sKXMainToolbarMade = false;

// A toggle sends on `toggled`: a click toggles it, and so does its accessible Toggle action, which
// emits no `clicked`. Who shows a state on it sets it with its signals blocked.
void kxSendOnClick(QAbstractButton* button, const QString& action)
{
    // The action may destroy the button. The guarded pointer then becomes null, and the code after
    // sendAction() does not touch it.
    QPointer<QAbstractButton> sender = button;
    const auto send = [sender, action] {
        const bool sent = KPApplication::shared().sendAction(action, nullptr, sender.data());
        // A toggle that nobody answered shows the state it had.
        if (!sent && sender && sender->isCheckable()) {
            // Without the blocker, setChecked() would emit toggled and send the action again.
            // Example: a click turns the button on, sendAction() answers false, and the button
            // goes back to off with no second action.
            const QSignalBlocker blocker(sender.data());
            sender->setChecked(!sender->isChecked());
        }
    };
    // The connection's context is the button itself, so it ends when the button is destroyed.
    if (button->isCheckable())
        QObject::connect(button, &QAbstractButton::toggled, button, send);
    else
        QObject::connect(button, &QAbstractButton::clicked, button, send);
}

// The name must equal the button's entry in buttonActions(), or it gets no action. The button has
// no parent yet; adding it to the row gives it one.
QToolButton* kxToolbarIconButton(const char* name, const QString& image, const QString& toolTip, bool checkable)
{
    auto* button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(QIcon(kxShellImageNamed(image)));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    // Its only text for assistive technologies.
    button->setAccessibleName(toolTip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setFixedSize(36, 36);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                         "QToolButton:checked, QToolButton:pressed { background: rgba(0, 0, 0, 60);"
                                         " border-radius: 4px; }"));
    return button;
}

// The object name is derived from the title: "Browse" gives "mainBrowseButton", which
// buttonActions() lists. Changing or translating a title would therefore cut the button off from
// its action unless the name is set apart from it.
KIRecessedButton* kxMainViewButton(const QString& title)
{
    auto* button = new KIRecessedButton;
    button->setText(title);
    button->setObjectName(QStringLiteral("main%1Button").arg(title));
    button->setTextColor(QColor(235, 235, 235));
    button->setFlat(true);
    button->setFixedHeight(32);
    button->setMinimumWidth(72);
    return button;
}

// Answers null for an owner of another class, since the buttons and their actions belong to this
// controller alone.
QWidget* kxBuildMainToolbarView(KPResponder& owner)
{
    if (!dynamic_cast<KXMainToolbarViewController*>(&owner))
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("mainToolbarView"));
    // The band behind it shows through.
    view->setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    row->addWidget(kxToolbarIconButton("leftSideTabCollapseButton", QStringLiteral("toolbar_leftSidebar"),
                                       QStringLiteral("Show or hide the left sidebar"), true));
    row->addSpacing(8);
    for (const char* title : {"Browse", "Prepare", "Color", "Export", "Activity"})
        row->addWidget(kxMainViewButton(QString::fromLatin1(title)));
    row->addSpacing(8);
    row->addWidget(kxToolbarIconButton("offloadButton", QStringLiteral("toolbar_offload"), QStringLiteral("Offload"), false));
    row->addWidget(kxToolbarIconButton("backupButton", QStringLiteral("toolbar_backup"), QStringLiteral("Backup"), false));
    // Starts empty, and its stretch of 1 takes the width the fixed controls leave, which keeps the
    // right sidebar toggle at the far edge.
    auto* target = new QWidget;
    target->setObjectName(QStringLiteral("toolbarTargetView"));
    // A centre view's toolbar is a row of controls, not a second band.
    target->setMaximumHeight(44);
    auto* targetLayout = new QVBoxLayout(target);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    targetLayout->setSpacing(0);
    row->addWidget(target, 1);
    row->addWidget(kxToolbarIconButton("rightSideTabCollapseButton", QStringLiteral("toolbar_rightSidebar"),
                                       QStringLiteral("Show or hide the right sidebar"), true));
    // This must follow the addWidget() calls: they make the buttons children of the view, and
    // findChild() searches only its children. A listed name without a button is skipped.
    for (const auto& [name, action] : KXMainToolbarViewController::buttonActions())
        if (auto* button = view->findChild<QAbstractButton*>(name))
            kxSendOnClick(button, action);
    return view;
}

// Registers the builder during static initialisation, before a controller asks for the layout by
// name.
const KPLayoutRegistration kKXMainToolbarLayout("KXMainToolbarView", kxBuildMainToolbarView);
} // namespace

// The shared pointer lives on the heap and is not freed, so the controller and its widgets are not
// torn down by static destruction after the application object has gone. The thread check works
// only where assertions are enabled.
KXMainToolbarViewController& KXMainToolbarViewController::sharedController()
{
    Q_ASSERT(KPMainThread::isMainThread());
    static auto* instance =
        new std::shared_ptr<KXMainToolbarViewController>(std::make_shared<KXMainToolbarViewController>(SingletonTag{}));
    return **instance;
}

// The flag is set before loadView(), so a second controller constructed while the view is loading
// is refused too.
KXMainToolbarViewController::KXMainToolbarViewController(SingletonTag)
{
    if (sKXMainToolbarMade)
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("A second main toolbar controller; use sharedController()."));
    sKXMainToolbarMade = true;
    loadView();
}

KXMainToolbarViewController::~KXMainToolbarViewController() = default;

// The goto actions must be spelled as in the tab controller's action table. That table has no rows
// for the sidebar toggles, offload or backup, so another responder has to answer those. Archive,
// Volumes and Statistics have actions but no button here.
QList<std::pair<QString, QString>> KXMainToolbarViewController::buttonActions()
{
    return {{QStringLiteral("leftSideTabCollapseButton"), QStringLiteral("toggleLeftSidebar:")},
            {QStringLiteral("mainBrowseButton"), QStringLiteral("gotoMainBrowserView:")},
            {QStringLiteral("mainPrepareButton"), QStringLiteral("gotoMainPrepareView:")},
            {QStringLiteral("mainColorButton"), QStringLiteral("gotoMainColorView:")},
            {QStringLiteral("mainExportButton"), QStringLiteral("gotoMainExportView:")},
            {QStringLiteral("mainActivityButton"), QStringLiteral("gotoMainActivityView:")},
            {QStringLiteral("offloadButton"), QStringLiteral("offload:")},
            {QStringLiteral("backupButton"), QStringLiteral("backup:")},
            {QStringLiteral("rightSideTabCollapseButton"), QStringLiteral("toggleRightSidebar:")}};
}
