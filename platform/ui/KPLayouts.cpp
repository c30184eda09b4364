/*
 * Keeps layout builders by name in one process-wide table behind a mutex; registering, looking up
 * and loading each take the lock, and loading copies the builder out before calling it.
 */
#include "platform/ui/KPLayouts.h"

#include <QHash>
#include <mutex>

namespace {
struct KPLayoutTable
{
    std::mutex mutex;
    QHash<QString, KPLayouts::Builder> builders;
};

KPLayoutTable& layoutTable()
{
    // Made on first use, so a registration running during another source file's static
    // initialisation finds the table ready.
    static KPLayoutTable table;
    return table;
}
} // namespace

void KPLayouts::registerLayout(const QString& name, Builder builder)
{
    KPLayoutTable& table = layoutTable();
    std::lock_guard lock(table.mutex);
    table.builders.insert(name, std::move(builder));
}

bool KPLayouts::hasLayout(const QString& name)
{
    KPLayoutTable& table = layoutTable();
    std::lock_guard lock(table.mutex);
    return table.builders.contains(name);
}

KPLayouts::Builder KPLayouts::builder(const QString& name)
{
    KPLayoutTable& table = layoutTable();
    std::lock_guard lock(table.mutex);
    return table.builders.value(name);
}

QWidget* KPLayouts::load(const QString& name, KPResponder& owner)
{
    Builder builder;
    {
        KPLayoutTable& table = layoutTable();
        std::lock_guard lock(table.mutex);
        // The copy stays callable even if a registration replaces the entry during the build.
        builder = table.builders.value(name);
    }
    // Built outside the lock: a layout may load the layouts of its view controllers.
    return builder ? builder(owner) : nullptr;
}
