/*
 * Opens several kinds of edit panel on a version in a test library and checks the value they
 * offer, the lists they build and what apply writes to the model and the user defaults. A panel is
 * configured with its edited object and key path first, showPanel then loads the current value,
 * and apply stores the edited one at that key path. The beep function, undo manager, user
 * defaults, shared selection controller and date function belong to the whole process, so what a
 * test changes in them is undone in TearDown or at the test's end.
 */
#include "app/browser/KXTableLayoutSheet.h"
#include "app/info/KXAsaToStringTransformer.h"
#include "app/info/KXEditPanelKinds.h"
#include "app/info/KXShutterNumberFormatter.h"
#include "datastore/KDManagedObject.h"
#include "model/KXFolder.h"
#include "model/KXProductionInfo.h"
#include "model/KXProjectInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPException.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPNumberFormatter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPSortDescriptor.h"
#include "shared/library/KXSelectionController.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// A library with versions, a counted beep, an empty undo history and defaults keys removed.
class KXEditPanelKinds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setter returns the function it replaces, which TearDown puts back; the new one holds
        // a pointer to this fixture and must not outlive it.
        previousBeep = kxSetTableLayoutBeep([this] { ++beeps; });
        KDUndoManager::sharedManager()->removeAllActions();
    }
    void TearDown() override
    {
        // as_const keeps the range loop from detaching the shared Qt list.
        for (const QString& key : std::as_const(keys))
            KPUserDefaults::standardUserDefaults().removeObjectForKey(key);
        kxSetTableLayoutBeep(previousBeep);
        KDUndoManager::sharedManager()->removeAllActions();
    }
    // The clip is inserted along with the version because some panels edit through it, as with the
    // key path videoClip.duration.
    KXVideoVersionRef version(const QString& caption)
    {
        auto clip = fixture.insert<KXVideoClip>(QStringLiteral("VideoClip"));
        auto v = fixture.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
        v->setVideoClip(clip);
        v->setCaption(caption);
        return v;
    }
    // A template so that the caller gets back its own panel type with the methods of that kind.
    template <typename T>
    std::shared_ptr<T> configured(std::shared_ptr<T> panel, const KXVideoVersionRef& v, const QString& keyPath)
    {
        // The window is loaded before the panel is given its title, objects and key path; showing
        // it is left to the test, which may first set a list, key or formatter.
        EXPECT_TRUE(panel->loadWindow());
        panel->setPanelTitle(QStringLiteral("Edit"));
        panel->setEditedObjects({kpObjectValue(v)});
        panel->setPrimaryEditedObject(kpObjectValue(v));
        panel->setEditedKeyPath(keyPath);
        return panel;
    }
    KXLibraryFixture fixture;
    std::function<void()> previousBeep;
    int beeps = 0;
    // Defaults keys a test writes to. They are added before the first write, so TearDown removes
    // them even when an assertion ends the test early.
    QStringList keys;
};

// Flattens a menu into texts that can be compared in one step: a separator becomes a dash, and a
// disabled item gets " (off)" after its text.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("—") : action->text() + (action->isEnabled() ? "" : " (off)"));
    return texts;
}

} // namespace

TEST_F(KXEditPanelKinds, SimplePanelOpensWithTheCurrentValueAndReverts)
{
    const KXVideoVersionRef v = version(QStringLiteral("Scene 4"));
    auto panel = configured(std::make_shared<KXSimpleEditPanelController>(), v, QStringLiteral("caption"));
    panel->showPanel();
    EXPECT_EQ(panel->previousStringValue(), QStringLiteral("Scene 4"));
    EXPECT_EQ(panel->nextStringValue(), QStringLiteral("Scene 4"));
    // The field for the new value has the focus at opening, so typing can start at once.
    EXPECT_EQ(panel->window()->focusWidget(), panel->nextValueTextField());
    panel->setNextStringValue(QStringLiteral("Scene 5"));
    panel->revert();
    EXPECT_EQ(panel->nextStringValue(), QStringLiteral("Scene 4"));
    panel->setNextStringValue(QString());
    // Qt treats a null and an empty string as equal, so this shows only that no text is left.
    EXPECT_EQ(panel->nextStringValue(), QString(""));
}

TEST_F(KXEditPanelKinds, ProductionPanelTakesTheProjectsValue)
{
    const KXVideoVersionRef v = version(QStringLiteral("A"));
    auto project = fixture.insert<KXFolder>(QStringLiteral("Folder"));
    auto projectInfo = fixture.insert<KXProjectInfo>(QStringLiteral("ProjectInfo"));
    auto production = fixture.insert<KXProductionInfo>(QStringLiteral("ProductionInfo"));
    production->setDirector(QStringLiteral("R. Vance"));
    projectInfo->setProductionInfo(production);
    project->setProjectInfo(projectInfo);
    const auto selection = KXSelectionController::sharedController();
    // The panel finds the project through the shared controller, not through the edited version,
    // so the project must be current there before the value is taken.
    selection->setCurrentProject(project);
    auto panel =
        configured(std::make_shared<KXProductionInfoEditPanelController>(), v, QStringLiteral("productionInfo.director"));
    EXPECT_FALSE(panel->supportsSequentialSuffix());
    panel->showPanel();
    panel->takeValueFromProjectOverview();
    EXPECT_EQ(panel->nextStringValue(), QStringLiteral("R. Vance"));
    // An empty project value is taken too: it clears the name taken before instead of leaving it
    // in the field.
    production->setDirector(QString());
    panel->takeValueFromProjectOverview();
    EXPECT_EQ(panel->nextStringValue(), QString(""));
    // The shared controller outlives the fixture's library and must not keep a project from it.
    selection->setCurrentProject(nullptr);
}

TEST_F(KXEditPanelKinds, DropDownMenus)
{
    const KXVideoVersionRef v = version(QStringLiteral("B"));
    auto panel = configured(std::make_shared<KXDropDownListEditPanelController>(), v, QStringLiteral("caption"));
    panel->setAllowsNilValue(true);
    panel->setItemList(QStringList{"A", "B", "C"});
    panel->showPanel();
    // Allowing nil puts "No Value" and a separator ahead of the list's own items.
    EXPECT_EQ(menuTexts(panel->popupButton()->menu()), (QStringList{"No Value", "—", "A", "B", "C"}));
    EXPECT_EQ(panel->selectedTitle(), QStringLiteral("B"));
    // The first action is "No Value". It makes the edited value invalid, and apply then empties
    // the caption.
    panel->popupButton()->menu()->actions().first()->trigger();
    EXPECT_FALSE(panel->editedValue().isValid());
    panel->apply();
    EXPECT_TRUE(v->caption().isEmpty());

    auto empty = configured(std::make_shared<KXDropDownListEditPanelController>(), v, QStringLiteral("caption"));
    // An empty list is still a list: it gives one disabled item, whereas having no list and no
    // defaults key raises below.
    empty->setItemList(QStringList());
    empty->showPanel();
    EXPECT_EQ(menuTexts(empty->popupButton()->menu()), (QStringList{"No Values Set (off)"}));

    // Neither list nor key: the log line, then the exception.
    auto none = configured(std::make_shared<KXDropDownListEditPanelController>(), v, QStringLiteral("caption"));
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    // Called directly, without showPanel, so that the exception comes from the reset itself.
    EXPECT_THROW(none->resetController(), KPException);
    log->stop();
    EXPECT_EQ(
        log->levelOfMessage(QStringLiteral("KXDropDownListEditPanelController requires a userDefaultsKey or a item list")), 0);
    // A list from the defaults, and a missing key path raises.
    keys.append(QStringLiteral("KXTestDropDownList"));
    KPUserDefaults::standardUserDefaults().setObject(QStringList{"X", "Y"}, keys.last());
    auto stored = configured(std::make_shared<KXDropDownListEditPanelController>(), v, QString());
    stored->setUserDefaultsKey(keys.last());
    EXPECT_THROW(stored->resetController(), KPException);
    // The menu is filled even though the call raised: the list is read from the defaults before
    // the missing key path is noticed.
    EXPECT_EQ(menuTexts(stored->menu()), (QStringList{"X", "Y"}));
}

TEST_F(KXEditPanelKinds, ComboBoxListsGrowInTheDefaults)
{
    const KXVideoVersionRef v = version(QStringLiteral("A"));
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    keys.append(QStringLiteral("KXTestAsaValues"));
    keys.append(QStringLiteral("KXTestAbsentValues"));

    // A list absent from the defaults is created empty.
    auto absent = configured(std::make_shared<KXComboBoxEditPanelController>(), v, QStringLiteral("caption"));
    absent->setUserDefaultsKey(keys.at(1));
    absent->showPanel();
    EXPECT_EQ(defaults.objectForKey(keys.at(1)).toList(), QVariantList());

    // Stored out of order on purpose: the panel is expected to list 100, 200, 800.
    defaults.setObject(QVariantList{qlonglong(800), qlonglong(100), qlonglong(200)}, keys.at(0));
    auto formatter = std::make_shared<KPNumberFormatter>();
    formatter->setLenient(true);
    // Builds a fresh panel on the same key for each round, so that it starts from the list and
    // duration the previous apply stored.
    const auto asaPanel = [&] {
        auto panel = configured(std::make_shared<KXComboBoxEditPanelController>(), v, QStringLiteral("videoClip.duration"));
        panel->setUserDefaultsKey(keys.at(0));
        panel->setFormatter(formatter);
        panel->setSavesNewValuesInDefaults(true);
        panel->showPanel();
        return panel;
    };
    auto panel = asaPanel();
    EXPECT_EQ(panel->stringRepresentationOfListValues(), (QStringList{"100", "200", "800"}));
    // Completion gives a list entry that begins with the typed text; nothing begins with "5", so
    // that comes back unchanged.
    EXPECT_EQ(panel->completedString(QStringLiteral("2")), QStringLiteral("200"));
    EXPECT_EQ(panel->completedString(QStringLiteral("5")), QStringLiteral("5"));
    // A sort descriptor goes before the comparator.
    panel->setSortComparator([](const QVariant& a, const QVariant& b) { return a.toDouble() > b.toDouble(); });
    EXPECT_EQ(panel->sortedArray({1, 3, 2}), (QVariantList{3, 2, 1}));
    panel->setSortDescriptor(std::make_shared<KPSortDescriptor>(QString(), true));
    // The comparator, which sorts downwards, is still set, yet the order is now ascending.
    EXPECT_EQ(panel->sortedArray({1, 3, 2}), (QVariantList{1, 2, 3}));
    panel->comboBox()->setEditText(QStringLiteral("400"));
    panel->apply();
    // The new value is put in its sorted place, not appended, and is a double because the
    // formatter parsed it from text.
    EXPECT_EQ(defaults.objectForKey(keys.at(0)).toList(), (QVariantList{100, 200, 400.0, 800}));
    EXPECT_EQ(v->videoClip()->duration(), 400);
    // Both values are in the list already, "100.0" by its number though not by its text, so the
    // list stays at four. The order counts: 100 is applied last and is the current value expected
    // further down.
    for (const char* again : {"200", "100.0"}) {
        panel = asaPanel();
        panel->comboBox()->setEditText(QString::fromLatin1(again));
        panel->apply();
        EXPECT_EQ(defaults.objectForKey(keys.at(0)).toList().size(), 4) << again;
    }

    // A value the validator refuses is none: a beep and the current value back without nil
    // allowed, none stored with it.
    panel = asaPanel();
    // Only values below 1000 pass, so 5000 leaves the panel with no edited value.
    panel->setObjectValidator([](const QVariant& value) { return value.toDouble() < 1000; });
    panel->comboBox()->setEditText(QStringLiteral("5000"));
    EXPECT_FALSE(panel->editedValue().isValid());
    // Only the increase is compared, so beeps from earlier steps do not matter.
    const int before = beeps;
    panel->apply();
    EXPECT_EQ(beeps, before + 1);
    EXPECT_EQ(panel->comboBox()->currentText(), QStringLiteral("100")); // the last applied value
    // A refused apply leaves the panel open for another try.
    EXPECT_TRUE(panel->window()->isVisible());
    // With nil allowed, the same refused text is applied as no value: it clears the duration that
    // was 100.
    panel->setAllowsNilValue(true);
    panel->comboBox()->setEditText(QStringLiteral("5000"));
    panel->apply();
    EXPECT_FALSE(v->videoClip()->duration().has_value());
    // 5000 was refused both times and so never reached the stored list.
    EXPECT_EQ(defaults.objectForKey(keys.at(0)).toList().size(), 4);
}

TEST_F(KXEditPanelKinds, DatePanelStartsAtThePresentMomentWithoutDate)
{
    const KXVideoVersionRef v = version(QStringLiteral("A"));
    // A fixed moment makes the starting value predictable; the setter below returns the previous
    // function for the end of the test.
    const QDateTime fixed(QDate(2026, 12, 17), QTime(4, 0), QTimeZone::utc());
    const auto previous = KXDateTimeEditPanelController::setCurrentDateFunction([fixed] { return fixed; });
    auto panel = configured(std::make_shared<KXDateTimeEditPanelController>(), v, QStringLiteral("creationDate"));
    // The date is cleared before the panel is shown, so that the panel has to fall back on the
    // current moment.
    v->setValueForKey(QVariant(), QStringLiteral("creationDate"));
    panel->showPanel();
    // QDateTime compares moments, not clock readings, so this holds in any local time zone.
    EXPECT_EQ(panel->editedValue().toDateTime(), fixed.toLocalTime());
    const QDateTime stored(QDate(2025, 1, 2), QTime(3, 4, 5));
    v->setValueForKey(stored, QStringLiteral("creationDate"));
    // Showing the same panel again reads the value anew: the stored date replaces the moment
    // offered before.
    panel->showPanel();
    EXPECT_EQ(panel->editedValue().toDateTime(), stored);
    KXDateTimeEditPanelController::setCurrentDateFunction(previous);
}
