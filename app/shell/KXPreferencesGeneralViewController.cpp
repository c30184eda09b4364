/*
 * Assembles the general pane as a form whose controls write straight to the settings, with no
 * apply step. The count fields and the checksum box are bound to the shared defaults controller,
 * the two enum pop-ups to objects that the view controller owns, and the screen pop-up reads and
 * stores its index by hand. The constructor registers the defaults and makes the enums first,
 * since the layout builder takes both for granted when it runs.
 */
#include "app/shell/KXPreferencesGeneralViewController.h"

#include "app/info/KXSummaryViewController.h"
#include "mediafiles/XBEnumerations.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "shared/shell/KXScreenTitles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QSpinBox>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXPreferencesGeneralViewController, KPViewController);

namespace {
const QString kKXScreenIndexKey = QStringLiteral("screenIndex");

QComboBox* kxEnumPopUp(const QString& name, KUEnum* enumeration)
{
    auto* popUp = new QComboBox;
    popUp->setObjectName(name);
    for (const QVariant& title : enumeration->elementNames())
        popUp->addItem(title.toString());
    // The binding goes by title, not by index, so the items have to be the enum's own element
    // names. The pop-up gets a plain pointer; the view controller keeps ownership of the enum.
    KPBinding::bind(popUp, QStringLiteral("value"), enumeration, QStringLiteral("selectedName"));
    return popUp;
}

QSpinBox* kxCountField(const QString& key)
{
    auto* field = new QSpinBox;
    field->setObjectName(key);
    // QSpinBox starts out with the range 0 to 99 and clamps what it is given. With the limits in
    // place before the binding, a value of 0 becomes 1 and 100 becomes 64.
    field->setRange(1, 64);
    KPBinding::bind(field, QStringLiteral("value"), &KPUserDefaultsController::sharedUserDefaultsController(),
                    QStringLiteral("values.") + key);
    return field;
}

QWidget* kxBuildGeneralPane(KPResponder& owner)
{
    // The layout fits one owner class, as it needs that class's enums and screens; another owner
    // gets no view.
    auto* controller = dynamic_cast<KXPreferencesGeneralViewController*>(&owner);
    if (!controller)
        return nullptr;
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Tasks per job:"), kxCountField(QStringLiteral("maxConcurrentTaskCount")));
    form->addRow(QStringLiteral("Tasks per render job:"), kxCountField(QStringLiteral("maxConcurrentRenderTaskCount")));
    form->addRow(QStringLiteral("Concurrent jobs:"), kxCountField(QStringLiteral("maxConcurrentJobsCount")));
    form->addRow(QStringLiteral("Concurrent render jobs:"), kxCountField(QStringLiteral("maxConcurrentRenderJobsCount")));
    form->addRow(QStringLiteral("Copy checksum:"),
                 kxEnumPopUp(QStringLiteral("copyHashModePopUp"), controller->theCopyHashMode().get()));
    auto* checksum = new QCheckBox(QStringLiteral("Generate checksums when ingesting without copying"));
    checksum->setObjectName(QStringLiteral("generateChecksumWhenIngestingWithoutCopy"));
    KPBinding::bind(checksum, QStringLiteral("value"), &KPUserDefaultsController::sharedUserDefaultsController(),
                    QStringLiteral("values.generateChecksumWhenIngestingWithoutCopy"));
    form->addRow(QString(), checksum);
    form->addRow(QStringLiteral("Summary view:"),
                 kxEnumPopUp(QStringLiteral("summaryViewPositionPopUp"), controller->summaryViewPosition().get()));
    auto* screens = new QComboBox;
    screens->setObjectName(QStringLiteral("screenPopUp"));
    for (QScreen* screen : controller->screenInfo())
        screens->addItem(KXScreenTitles::title(screen));
    const qint64 stored = KPUserDefaults::standardUserDefaults().integerForKey(kKXScreenIndexKey);
    // An index that no longer matches a screen falls back to the first one: with two screens, 1 is
    // kept, while 2 or -1 selects 0.
    screens->setCurrentIndex(stored >= 0 && stored < screens->count() ? int(stored) : 0);
    // Connected after the initial selection, so the fallback is not written back and a stored
    // index survives while its screen is detached. An index of -1 means that nothing is selected
    // and is not stored.
    QObject::connect(screens, &QComboBox::currentIndexChanged, screens, [](int index) {
        if (index >= 0)
            KPUserDefaults::standardUserDefaults().setInteger(index, kKXScreenIndexKey);
    });
    form->addRow(QStringLiteral("Full-screen playback on:"), screens);
    layout->addLayout(form);
    layout->addStretch(1);
    pane->resize(580, 300);
    return pane;
}

// The name has to equal nibName() of the view controller.
const KPLayoutRegistration kKXGeneralPaneLayout("KXPreferencesGeneralView", kxBuildGeneralPane);
} // namespace

void KXPreferencesGeneralViewController::registerDefaults()
{
    // The static's initialiser does the work, so further calls pass over it, and C++ makes that
    // initialisation thread-safe.
    static const bool registered = [] {
        KPUserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("maxConcurrentTaskCount"), 2},
             {QStringLiteral("maxConcurrentRenderTaskCount"), 1},
             {QStringLiteral("maxConcurrentJobsCount"), 1},
             {QStringLiteral("maxConcurrentRenderJobsCount"), 1},
             {QStringLiteral("generateChecksumWhenIngestingWithoutCopy"), false}});
        return true;
    }();
    (void)registered;
}

KXPreferencesGeneralViewController::KXPreferencesGeneralViewController()
{
    registerDefaults();
    mSummaryViewPosition = KUEnum::create<KXSummaryViewPosition>(KXSummaryViewPositionDefaultsKey);
    mScreenInfo = QGuiApplication::screens();
    mTheCopyHashMode = KUEnum::create<XBEnumHashMode>(QStringLiteral("copyHashModeIdentifier"));
}

KXPreferencesGeneralViewController::~KXPreferencesGeneralViewController() = default;
