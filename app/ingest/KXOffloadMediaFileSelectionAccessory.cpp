/*
 * Builds a column of checkboxes whose state lives in the user defaults, and registers initial
 * values for the display filters among them. create() registers those values before loading the
 * view, and the view comes from the builder registered here under the layout name. The switches
 * are connected through bindings, so the class keeps no copy of their state.
 */
#include "app/ingest/KXOffloadMediaFileSelectionAccessory.h"

#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPBinding.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace {

QWidget* kxBuildOffloadMediaFileSelectionAccessoryView(KPResponder&)
{
    // Each key serves as both the checkbox's object name and the defaults key in its binding path.
    // The first four must stay in step with displayFilterKeys(), which repeats them in the same
    // order.
    static const struct
    {
        const char* key;
        const char* title;
    } switches[] = {{"importHideOneFrameSequences", "Hide one-frame sequences"},
                    {"hideReferencedFilesOutsideScanDirectory", "Hide referenced files outside the card"},
                    {"hideDuplicates", "Hide duplicates"},
                    {"offloadClipsOnly", "Show clips only"},
                    {"allowDuplicatesIngest", "Allow duplicates"},
                    {"allowPartialIngest", "Allow partial ingest"}};
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXOffloadMediaFileSelectionAccessoryView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const auto& entry : switches) {
        const QString key = QString::fromLatin1(entry.key);
        auto* box = new QCheckBox(QString::fromLatin1(entry.title), view);
        box->setObjectName(key);
        KPBinding::bind(box, QStringLiteral("value"), &KPUserDefaultsController::sharedUserDefaultsController(),
                        QStringLiteral("values.") + key);
        layout->addWidget(box);
    }
    return view;
}

const KPLayoutRegistration kKXOffloadMediaFileSelectionAccessoryLayout("KXOffloadMediaFileSelectionAccessoryView",
                                                                       kxBuildOffloadMediaFileSelectionAccessoryView);

} // namespace

const QStringList& KXOffloadMediaFileSelectionAccessory::displayFilterKeys()
{
    static const QStringList keys{QStringLiteral("importHideOneFrameSequences"),
                                  QStringLiteral("hideReferencedFilesOutsideScanDirectory"),
                                  QStringLiteral("hideDuplicates"), QStringLiteral("offloadClipsOnly")};
    return keys;
}

// Covers only the four display filters, which start switched on. The two ingest switches get no
// registered value here.
void KXOffloadMediaFileSelectionAccessory::registerDefaults()
{
    QVariantMap defaults;
    for (const QString& key : displayFilterKeys())
        defaults.insert(key, true);
    KPUserDefaults::standardUserDefaults().registerDefaults(defaults);
}

std::shared_ptr<KXOffloadMediaFileSelectionAccessory> KXOffloadMediaFileSelectionAccessory::create()
{
    // The comma expression turns a void call into a value for the static, so registration runs
    // once, on the first create(), ahead of the bindings made while loading the view.
    static const bool registered = (registerDefaults(), true);
    Q_UNUSED(registered);
    auto accessory = std::make_shared<KXOffloadMediaFileSelectionAccessory>();
    if (!accessory->loadView())
        return nullptr;
    return accessory;
}
