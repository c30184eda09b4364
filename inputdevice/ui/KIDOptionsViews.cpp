/*
 * Builds the widgets that edit a set of options, choosing the builder by the controller's class
 * name from a table guarded by a mutex. Both viewFor functions pass through one lookup, which
 * raises an exception when no view can be made. The default builder lays out a form with a check
 * box for a switch and a combo box for any other field, and ties each to its option. Builders
 * registered later replace the entry of the same name.
 */
#include "inputdevice/ui/KIDOptionsViews.h"

#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/ui/KPBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHash>
#include <QWidget>
#include <mutex>

namespace {

// Created on first use, so registration also works from another file's static initialisers.
std::mutex& kidBuildersMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference may only be used while kidBuildersMutex() is held.
QHash<QString, KIDOptionsViews::Builder>& kidBuilders()
{
    static QHash<QString, KIDOptionsViews::Builder> builders{
        {QStringLiteral("KIDImportOptionsViewController"), &KIDOptionsViews::defaultView},
        {QStringLiteral("KIDCopyOptionsViewController"), &KIDOptionsViews::defaultView}};
    return builders;
}

QWidget* kidViewFor(const QString& className, const QList<KIDOptionField>& fields, const std::shared_ptr<KIDOptions>& options)
{
    KIDOptionsViews::Builder builder;
    {
        std::lock_guard lock(kidBuildersMutex());
        // Copied out so that the builder runs without the lock; one that registers another builder
        // would otherwise deadlock on this non-recursive mutex. An unknown name yields an empty
        // builder, refused below.
        builder = kidBuilders().value(className);
    }
    if (!builder || fields.isEmpty() || !options)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("No options view"));
    QWidget* view = builder(fields, *options);
    if (!view)
        KPException::raise(KPInvalidArgumentException, QStringLiteral("No options view"));
    return view;
}

// Writes the chosen value of a choice into the options; follows the option's changes.
void kidBindChoice(QComboBox* popUp, const KIDOptionField& field, KIDOptions& options)
{
    // The options must already be owned by a shared pointer for shared_from_this() to work.
    // Holding them weakly keeps the widget from prolonging their life.
    const std::weak_ptr<KIDOptions> weak = std::static_pointer_cast<KIDOptions>(options.shared_from_this());
    const auto show = [popUp, field, weak] {
        const std::shared_ptr<KIDOptions> current = weak.lock();
        if (!current)
            return;
        const QSignalBlocker blocker(popUp);
        // A value that is not among the choices gives index -1, which clears the selection.
        popUp->setCurrentIndex(int(field.choices.indexOf(current->option(field.key))));
    };
    show();
    // activated fires only when the user picks an item, so show() never writes back into the
    // options.
    QObject::connect(popUp, &QComboBox::activated, popUp, [field, weak](int index) {
        const std::shared_ptr<KIDOptions> current = weak.lock();
        if (current && index >= 0 && index < field.choices.size())
            current->setOption(field.choices.at(index), field.key);
    });
    auto observation = std::make_shared<KPKeyValueObservation>(
        kpObserve(&options, field.key, 0, [popUp, show](const QString&, KPObject*, const KPKeyValueChange&) {
            // Runs at once on the combo box's thread and is queued to it from another; show() then
            // reads the value current at that time.
            QMetaObject::invokeMethod(popUp, show, Qt::AutoConnection);
        }));
    // The lambda's copy of the pointer keeps the observation alive after this function returns,
    // until the combo box goes.
    QObject::connect(popUp, &QObject::destroyed, [observation] { observation->reset(); });
}

} // namespace

void KIDOptionsViews::registerViewBuilder(const QString& className, Builder builder)
{
    std::lock_guard lock(kidBuildersMutex());
    kidBuilders().insert(className, std::move(builder));
}

QWidget* KIDOptionsViews::defaultView(const QList<KIDOptionField>& fields, KIDOptions& options)
{
    // Has no parent, so the caller must take ownership; the layout makes the added rows children
    // of this widget.
    auto* view = new QWidget;
    auto* form = new QFormLayout(view);
    form->setContentsMargins(0, 0, 0, 0);
    for (const KIDOptionField& field : fields) {
        if (field.kind == KIDOptionField::Kind::Switch) {
            auto* box = new QCheckBox(field.title);
            box->setObjectName(field.key);
            KPBinding::bind(box, QStringLiteral("value"), &options, field.key);
            form->addRow(box);
            continue;
        }
        auto* popUp = new QComboBox;
        popUp->setObjectName(field.key);
        // Items follow the order of the choices, so an item's index is also its choice's index.
        // With three choices and two titles, the third shows its own value as text.
        for (qsizetype index = 0; index < field.choices.size(); ++index)
            popUp->addItem(field.choiceTitles.value(index, field.choices.at(index).toString()));
        // Comes after the items are added, since an empty combo box could not select the current
        // value.
        kidBindChoice(popUp, field, options);
        form->addRow(field.title + QLatin1Char(':'), popUp);
    }
    return view;
}

QWidget* KIDOptionsViews::viewForImportOptions(const KIDImportOptionsViewController& controller)
{
    return kidViewFor(controller.className(), controller.optionFields(), controller.options());
}

QWidget* KIDOptionsViews::viewForCopyOptions(const KIDCopyOptionsViewController& controller)
{
    return kidViewFor(controller.className(), controller.optionFields(), controller.options());
}
