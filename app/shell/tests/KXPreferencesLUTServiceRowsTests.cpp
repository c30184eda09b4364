/*
 * Drives the LUT service rows through their own widgets: a host stored in the defaults fills the
 * field, and finishing an edit writes the key back and rewrites the status line. The single test
 * goes through a usable host, a rejected one and a blank one, each step starting from the state
 * the step before left.
 */
#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"
#include "app/shell/KXPreferencesLUTServiceRows.h"
#include "platform/core/KPUserDefaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(KXPreferencesLUTServiceRows, TheFieldSetsTheHostAndTheLineSaysWhoMakesTheLUTs)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Stored before the rows are built, because the field's first text is checked without an edit.
    defaults.setString(QStringLiteral("127.0.0.1:8080"), KLCLUTServiceHostKey);
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    kxAddLUTServiceRows(layout);
    auto* field = pane.findChild<QLineEdit*>(QStringLiteral("lutServiceHostField"));
    auto* line = pane.findChild<QLabel*>(QStringLiteral("lutServiceLine"));
    ASSERT_TRUE(field && line);
    EXPECT_EQ(field->text(), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(line->text(), QStringLiteral("LUT service at 127.0.0.1:8080"));

    // A rejected host is still stored as typed and only the line reports it. setText does not emit
    // editingFinished, so the test emits it.
    field->setText(QStringLiteral("user:pw@lut.example"));
    emit field->editingFinished();
    EXPECT_EQ(defaults.stringForKey(KLCLUTServiceHostKey), QStringLiteral("user:pw@lut.example"));
    EXPECT_EQ(line->text(), QStringLiteral("Not available: ") + KLCBadHostMessage);

    // Spaces alone count as no host: the key is removed, not stored blank.
    field->setText(QStringLiteral("  "));
    emit field->editingFinished();
    EXPECT_FALSE(defaults.objectForKey(KLCLUTServiceHostKey).isValid());
    // Made on this computer, or not at all where the look filter is missing.
    EXPECT_TRUE(line->text() == QStringLiteral("On this computer (ALEXA look filter)") ||
                line->text() == QStringLiteral("Not available: ") + KLCLocalFilterMissingMessage)
        << line->text().toStdString();
}
