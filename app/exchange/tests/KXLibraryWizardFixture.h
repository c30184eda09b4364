#pragma once

// The exchange test library behind a selection controller of its own (its bin "Day 1" current)
// and a scripted presenter: what the tests of the export wizards and the timecode-track wizard
// start from.
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"
#include "app/wizards/KXResourceSelectionPlaceholder.h"
#include "app/wizards/KXVideoResourceSelectionWizardStep.h"
#include "app/wizards/KXWizardPanelController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXSelectionController.h"

struct KXLibraryWizardFixture
{
    KXExchangeTestLibrary library;
    std::shared_ptr<KXSelectionController> selection;
    KPScriptedPresenter* presenter = nullptr;

    KXLibraryWizardFixture()
    {
        selection = std::make_shared<KXSelectionController>(library.fixture.context);
        selection->initSingleton();
        selection->setCurrentProject(library.project);
        selection->setCurrentFolder(library.bin);
        auto scripted = std::make_unique<KPScriptedPresenter>();
        presenter = scripted.get();
        KPPresenter::install(std::move(scripted));
    }
    ~KXLibraryWizardFixture()
    {
        selection.reset();
        KPPresenter::install(nullptr);
    }
    void select(const QList<KXVideoVersionRef>& versions)
    {
        QList<KXVersionRef> list;
        for (const auto& version : versions)
            list.append(version);
        selection->setSelectedVersions(list);
    }
    // The anonymous usage counter of the key.
    int usage(const QString& key) const
    {
        const QVariantMap counters =
            KPUserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("AnonymousUsageInfo"));
        for (auto it = counters.cbegin(); it != counters.cend(); ++it)
            if (it.key().endsWith(QLatin1Char('.') + key))
                return it.value().toInt();
        return 0;
    }
    static void close(KXWizardPanelController* panel)
    {
        panel->hidePanel();
        kxWizardWaitFor([] { return KXWizardViewController::openWizardCount() == 0; }, 5000);
    }
};

// The rows of the clip step that are ticked.
inline int kxTickedRows(const KXVideoResourceSelectionWizardStep& step)
{
    int ticked = 0;
    for (const auto& row : step.rows())
        ticked += row->enabled() == 1 ? 1 : 0;
    return ticked;
}
