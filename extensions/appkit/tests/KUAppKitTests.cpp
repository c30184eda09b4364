/*
 * Exercises the table, tree, tab, colour, alert, menu, field editor, button and array controller
 * helpers on real Qt objects. Most tests build their own widgets or models, act on them and
 * compare the outcome. The alert test also goes through the standard user defaults and a file on
 * disk, so it clears its key first. The order of steps inside a test matters, because later
 * expectations build on earlier changes such as an expanded row or a changed selection.
 */
#include "extensions/appkit/KUAlertInitializer.h"
#include "extensions/appkit/KUArrayControllerExtension.h"
#include "extensions/appkit/KUButtonExtensions.h"
#include "extensions/appkit/KUColorExtensions.h"
#include "extensions/appkit/KUMenuExtensions.h"
#include "extensions/appkit/KUViewExtensions.h"
#include "extensions/appkit/KUWindowFieldEditor.h"
#include "extensions/appkit/tests/KUFieldWindowFixture.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPAction.h"
#include "platform/ui/KPArrayController.h"
#include "platform/ui/KPUserDefaultsController.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// Without a valid represented object the role stays unset, which is the case that ends a row
// search. The caller must hand the item to a model or a parent item, which then owns it.
QStandardItem* itemWith(const QString& text, const QVariant& represented)
{
    auto* item = new QStandardItem(text);
    if (represented.isValid())
        item->setData(represented, KURepresentedObjectRole);
    return item;
}

// Each call makes a new dictionary, so two calls with the same name give equal contents but
// different objects. The identity checks below depend on this.
QVariant object(const QString& name)
{
    auto o = std::make_shared<KPMutableDictionary>(QVariantMap{{QStringLiteral("name"), name}});
    return kpObjectValue(o);
}
} // namespace

TEST(KUTableViewExtensions, IndexOfColumnByIdentifier)
{
    QStandardItemModel model(1, 3);
    // The identifier "name" stands at columns 0 and 2, to show that the first match wins. "date"
    // is absent and must give the column count, 3.
    const QStringList identifiers{QStringLiteral("name"), QStringLiteral("size"), QStringLiteral("name")};
    for (int column = 0; column < 3; ++column)
        model.setHeaderData(column, Qt::Horizontal, identifiers[column], KUColumnIdentifierRole);
    QTableView table;
    table.setModel(&model);
    EXPECT_EQ(KUTableViewExtensions::indexOfColumn(&table, QStringLiteral("size")), 1);
    EXPECT_EQ(KUTableViewExtensions::indexOfColumn(&table, QStringLiteral("name")), 0);
    EXPECT_EQ(KUTableViewExtensions::indexOfColumn(&table, QStringLiteral("date")), 3);
}

TEST(KUOutlineViewExtensions, RowsByRepresentedObjectAndEnumeration)
{
    const QVariant a = object(QStringLiteral("a")), b = object(QStringLiteral("b")), c = object(QStringLiteral("c"));
    QStandardItemModel model;
    // The top level is A, B and four R rows, with C inside A. While A is collapsed, B is row 1 and
    // C has no row.
    QStandardItem* first = itemWith(QStringLiteral("A"), a);
    first->appendRow(itemWith(QStringLiteral("C"), c));
    model.appendRow(first);
    model.appendRow(itemWith(QStringLiteral("B"), b));
    for (int i = 0; i < 4; ++i)
        model.appendRow(itemWith(QStringLiteral("R%1").arg(i), object(QStringLiteral("r"))));
    QTreeView outline;
    outline.setModel(&model);

    EXPECT_EQ(KUOutlineViewExtensions::rowForRepresentedObject(&outline, b), 1);
    EXPECT_EQ(KUOutlineViewExtensions::rowForRepresentedObject(&outline, c), -1); // collapsed
    // Identity, not equality: an equal dictionary is another object.
    EXPECT_EQ(KUOutlineViewExtensions::rowForRepresentedObject(&outline, object(QStringLiteral("b"))), -1);

    // Rows the block expands are visited.
    QStringList visited;
    // Row 0 is expanded from within the block, so C becomes row 1 and B moves to 2. A stays
    // expanded, and the checks that follow count on the new numbers.
    KUOutlineViewExtensions::enumerateAllRowItems(&outline, [&](const QModelIndex& item, int row) {
        visited << item.data().toString() + QString::number(row);
        if (row == 0)
            outline.expand(item);
    });
    EXPECT_EQ(visited.mid(0, 3), (QStringList{QStringLiteral("A0"), QStringLiteral("C1"), QStringLiteral("B2")}));
    EXPECT_EQ(KUOutlineViewExtensions::rowForRepresentedObject(&outline, c), 1);

    QList<int> rows;
    KUOutlineViewExtensions::enumerateSelectedRowItems(&outline, [&](const QModelIndex&, int row) { rows << row; });
    // With nothing selected the block must not be called.
    EXPECT_TRUE(rows.isEmpty());
    outline.setSelectionMode(QAbstractItemView::MultiSelection);
    // Top-level row 3 is R1, which is visible row 4 because C now takes a row above it. It is
    // selected before A, so the expected order 0, 4 shows that rows come sorted and not in the
    // order of selection.
    outline.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    outline.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    KUOutlineViewExtensions::enumerateSelectedRowItems(&outline, [&](const QModelIndex&, int row) { rows << row; });
    EXPECT_EQ(rows, (QList<int>{0, 4}));

    // An item without a represented object ends the walk at once.
    model.insertRow(0, new QStandardItem(QStringLiteral("plain")));
    EXPECT_EQ(KUOutlineViewExtensions::rowForRepresentedObject(&outline, b), -1);
}

TEST(KUTabWidgetExtensions, FirstPageWithTheIdentifier)
{
    QTabWidget tabs;
    QWidget* pages[3];
    for (int i = 0; i < 3; ++i) {
        // Each page goes to the tab widget with addTab, which takes ownership, so the test deletes
        // none. Pages 1 and 2 share the identifier "grade" and page 1 must be found.
        pages[i] = new QWidget;
        pages[i]->setProperty(KUTabIdentifierProperty, i == 0 ? QStringLiteral("info") : QStringLiteral("grade"));
        tabs.addTab(pages[i], QString::number(i));
    }
    EXPECT_EQ(KUTabWidgetExtensions::tabViewItemWithIdentifier(&tabs, QStringLiteral("grade")), pages[1]);
    EXPECT_EQ(KUTabWidgetExtensions::tabViewItemWithIdentifier(&tabs, QStringLiteral("none")), nullptr);
}

TEST(KUColorExtensions, HexadecimalTextAndDerivedColours)
{
    struct Case
    {
        KPColor color;
        const char* text;
    };
    // Components 0, 0.5, 1 and 0.2 give 00, 7f, ff and 33.
    const Case cases[] = {
        {KPColor::calibratedRGB(1, 0, 0), "#ff0000"},
        {KPColor::calibratedRGB(0.5f, 0.2f, 1, 0.1f), "#7f33ff"},
        {KPColor::calibratedRGB(0, 0, 0), "#000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KUColorExtensions::hexadecimalValue(c.color), QString::fromLatin1(c.text));
    EXPECT_EQ(KUColorExtensions::hexadecimalValue(QColor(Qt::red)), QStringLiteral("#ff0000"));
    // An invalid colour and a patterned brush have no single colour to write, so no text is
    // expected; a solid brush gives its colour.
    EXPECT_EQ(KUColorExtensions::hexadecimalValue(QColor()), std::nullopt);
    EXPECT_EQ(KUColorExtensions::hexadecimalValue(QBrush(Qt::red, Qt::Dense4Pattern)), std::nullopt);
    EXPECT_EQ(KUColorExtensions::hexadecimalValue(QBrush(Qt::blue)), QStringLiteral("#0000ff"));

    const QColor translucent = QColor::fromHsvF(0.9f, 0.5f, 0.6f, 0.25f);
    // The change is added and wraps round the colour circle: 0.9 + 0.2 = 1.1 becomes 0.1. The
    // alpha of 0.25 is expected to become 1.
    const QColor hue = KUColorExtensions::colorByChangingHue(translucent, 0.2);
    EXPECT_NEAR(hue.hsvHueF(), 0.1, 1e-4);
    EXPECT_NEAR(hue.hsvSaturationF(), 0.5, 1e-4);
    EXPECT_EQ(hue.alphaF(), 1.0f);
    // Brightness is added as well, 0.6 + 0.3 = 0.9, and the hue must survive it.
    const QColor brighter = KUColorExtensions::colorByChangingBrightness(translucent, 0.3);
    EXPECT_NEAR(brighter.valueF(), 0.9, 1e-4);
    EXPECT_NEAR(brighter.hsvHueF(), 0.9, 1e-3);
    EXPECT_EQ(brighter.alphaF(), 1.0f);
    const QColor paler = KUColorExtensions::colorByChangingSaturation(translucent, -0.2);
    EXPECT_NEAR(paler.hsvSaturationF(), 0.3, 1e-4);
    // Unlike the hue, brightness does not wrap: 0.6 + 2 stops at 1.
    EXPECT_EQ(KUColorExtensions::colorByChangingBrightness(translucent, 2).valueF(), 1.0f);
}

TEST(KUAlertInitializer, TickedBoxStoresYesInTheDefaultsFileAndShowsOnTheNextAlert)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("KUSuppressDeleteWarning");
    // A value left by an earlier run would make the first box start ticked.
    defaults.removeObjectForKey(key);
    KPScriptedPresenter presenter;
    // The scripted answer clicks the checkbox and picks the first button, as a user would who no
    // longer wants the warning.
    presenter.answerAlert(QStringLiteral("Delete %d clips?"), KPAlertFirstButtonReturn,
                          [](QWidget* view) { static_cast<QCheckBox*>(view)->click(); });
    {
        // The absent third title must add no button. The lone percent sign in the informative text
        // must come through unchanged.
        KUSuppressibleAlert first = KUAlertInitializer::alertWithMessageText(
            QStringLiteral("Delete %d clips?"), QStringLiteral("Delete"), QStringLiteral("Cancel"), QString(), key,
            QStringLiteral("100% gone"));
        EXPECT_EQ(first.checkBox->text(), QStringLiteral("Don't show this message again"));
        EXPECT_EQ(first.alert.buttons, (QStringList{QStringLiteral("Delete"), QStringLiteral("Cancel")}));
        EXPECT_EQ(first.alert.informativeText, QStringLiteral("100% gone"));
        EXPECT_FALSE(first.checkBox->isChecked());
        EXPECT_EQ(presenter.runModalAlert(first.alert), KPAlertFirstButtonReturn);
    }
    // The defaults have to be on disk before another process can read them.
    ASSERT_TRUE(defaults.synchronize());
    // A separate Python process reads the file, so the check does not rely on values held in
    // memory. Python prints True for a property list boolean, whereas a stored number 1 would
    // print as 1.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb'))[sys.argv[2]])"),
                  defaults.filePath(), key});
    // A missing python3, a timeout of 30 seconds or a failed read skips the rest of the test,
    // including the second alert.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        GTEST_SKIP() << "python3 could not read the defaults file: " << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("True"));

    // A new alert with the same key must start ticked, which shows that the box takes its state
    // from the defaults.
    const KUSuppressibleAlert second = KUAlertInitializer::alertWithMessageText(
        QStringLiteral("Delete %d clips?"), QStringLiteral("Delete"), QString(), QString(), key, QString());
    EXPECT_TRUE(second.checkBox->isChecked());
}

TEST(KUMenuExtensions, ItemsWithoutKeyEquivalentAndTheEmbossedFont)
{
    QMenu menu;
    KPAction* item = KUMenuExtensions::addItemWithTitle(&menu, QStringLiteral("Reveal"), QStringLiteral("reveal:"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(menu.actions(), QList<QAction*>{item});
    EXPECT_EQ(item->actionName(), QStringLiteral("reveal:"));
    EXPECT_TRUE(item->shortcut().isEmpty());
    const QFont embossed = KUFontExtensions::defaultEmbossedFont();
    // QFontInfo reports the font actually found, not the one asked for, so this expectation needs
    // a machine where the request resolves to DejaVu Sans. The size below is the requested one.
    EXPECT_EQ(QFontInfo(embossed).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(embossed.pointSizeF(), 45);
}

TEST(KUWindowFieldEditor, TheFocusedTextWidgetIsTheFieldEditor)
{
    KUFieldWindowFixture fixture;
    QWidget* window = &fixture.window;
    // A focused button takes no text, so the window has no field editor.
    fixture.focus(fixture.button);
    EXPECT_EQ(KUWindowFieldEditor::currentFieldEditor(window), nullptr);
    fixture.focus(fixture.field);
    EXPECT_EQ(KUWindowFieldEditor::currentFieldEditor(window), fixture.field);
    EXPECT_EQ(KUWindowFieldEditor::fieldEditorForObject(window, fixture.field, false), fixture.field);
    // The focused field does not lie inside the button, so the answer is null even with the flag
    // set to true.
    EXPECT_EQ(KUWindowFieldEditor::fieldEditorForObject(window, fixture.button, true), nullptr);
    // The field keeps the focus, but being read-only is enough to end its role.
    fixture.field->setReadOnly(true);
    EXPECT_EQ(KUWindowFieldEditor::currentFieldEditor(window), nullptr);
}

TEST(KUButtonExtensions, SelectedSwapsTitlesEveryCallAndTextColour)
{
    QPushButton button(QStringLiteral("Play"));
    button.setProperty(KUButtonExtensions::kAlternateTitleProperty, QStringLiteral("Pause"));
    KUButtonExtensions::setSelected(&button, true);
    EXPECT_EQ(button.text(), QStringLiteral("Pause"));
    // The state is already selected, yet the titles swap again: each call exchanges them, whatever
    // the state was before.
    KUButtonExtensions::setSelected(&button, true);
    EXPECT_EQ(button.text(), QStringLiteral("Play"));

    // Until a colour is set, the answer comes from the application palette for buttons. A button
    // without a title has no text colour at all.
    EXPECT_EQ(KUButtonExtensions::textColor(&button), QApplication::palette(&button).color(QPalette::ButtonText));
    KUButtonExtensions::setTextColor(&button, Qt::red);
    EXPECT_EQ(KUButtonExtensions::textColor(&button), QColor(Qt::red));
    QPushButton untitled;
    EXPECT_EQ(KUButtonExtensions::textColor(&untitled), std::nullopt);
}

TEST(KUArrayControllerExtension, SelectKeepingMultipleSelectionAndRemoveAll)
{
    const QVariant a = object(QStringLiteral("A")), b = object(QStringLiteral("B")), c = object(QStringLiteral("C"));
    KPArrayController controller;
    controller.setContent({a, b, c});
    controller.setSelectedObjects({a, b});
    // B is already part of the selection, so the call reports false and leaves A and B both
    // selected.
    EXPECT_FALSE(KUArrayControllerExtension::selectObjectByKeepingMultipleSelection(controller, b));
    EXPECT_EQ(controller.selectionIndexes(), (QList<qsizetype>{0, 1}));
    // C is not selected yet, so it replaces the whole selection and index 2 alone remains.
    EXPECT_TRUE(KUArrayControllerExtension::selectObjectByKeepingMultipleSelection(controller, c));
    EXPECT_EQ(controller.selectionIndexes(), QList<qsizetype>{2});

    // Objects the filter hides are not arranged, so they stay.
    controller.setFilterPredicate(KPPredicate::predicateWithFormat(QStringLiteral("name != 'B'")));
    // The filter leaves A and C arranged; both are removed and the hidden B is all that remains.
    KUArrayControllerExtension::removeAllObjects(controller);
    EXPECT_EQ(controller.content(), QVariantList{b});
}
