/*
 * Runs the smart folder rule rows for dates and ratings, and the colour space formatter, without
 * the editor around them. A row is copied from a template, asked for its views, set through its
 * controls or through setPredicate, and then read back as a predicate, so the tests follow a rule
 * from stored form to controls and back again. Expected day bounds come from the system's date
 * command rather than from Qt, which keeps the two calculations independent. The tests address
 * operators and key paths by their position in the lists built at the top, so the order of those
 * lists matters.
 */
#include "app/shell/KXColorspaceFormatter.h"
#include "app/shell/KXDatePredicateEditorRowTemplate.h"
#include "app/shell/KXRatingPredicateEditorRowTemplate.h"
#include "model/KXVideoClip.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/ui/KPLevelIndicator.h"
#include "platform/ui/KPLevelIndicatorCell.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <ctime>

namespace {

// The local time zone pinned to Europe/Berlin while it lives.
struct KXBerlinZone
{
    // The old value is taken in the initializer, before the body overwrites the variable.
    KXBerlinZone() : previous(qgetenv("TZ"))
    {
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the new TZ at once. Objects that depend on the local zone
        // are to be made after this.
        tzset();
    }
    ~KXBerlinZone()
    {
        // qgetenv gives an empty array for an unset variable, so empty means there is nothing to
        // put back.
        if (previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        tzset();
    }
    QByteArray previous;
};

// Seconds since 1970 of a Berlin wall time, as coreutils' date computes them.
qint64 kxBerlinSeconds(const QString& wallTime)
{
    // A separate process does the sum, so a mistake in Qt's or the row's handling of clock changes
    // can't hide in the expected value as well.
    QProcess date;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets its zone explicitly and so gives the same answer whether or not a
    // KXBerlinZone is alive.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    date.setProcessEnvironment(environment);
    date.start(QStringLiteral("date"), {QStringLiteral("-d"), wallTime, QStringLiteral("+%s")});
    // If the command fails or prints nothing, toLongLong yields 0, which no 2024 date equals, so
    // the comparison fails instead of passing by accident.
    date.waitForFinished(30000);
    return date.readAllStandardOutput().trimmed().toLongLong();
}

// The tests pick operators by index: 0 is equal, 1 is less than and 2 is greater than. A new order
// here changes what setCurrentIndex(1) means below.
const QList<KPPredicateOperatorType> kxRowOperators = {KPPredicateOperatorType::EqualTo, KPPredicateOperatorType::LessThan,
                                                       KPPredicateOperatorType::GreaterThan};

// A row of the date template as the editor makes it: a copy of the sheet's template.
std::shared_ptr<KXDatePredicateEditorRowTemplate> kxDateRow()
{
    KXDatePredicateEditorRowTemplate prototype(
        {KPExpression::expressionForKeyPath(QStringLiteral("videoClip.creationDate")),
         KPExpression::expressionForKeyPath(QStringLiteral("videoClip.shootingDate"))},
        KPAttributeType::Date, KPComparisonPredicateModifier::Direct, kxRowOperators, 0);
    // The prototype ends with this function, so the row handed out is the copy alone. Its key path
    // 0 is the creation date and key path 1 the shooting date.
    return std::static_pointer_cast<KXDatePredicateEditorRowTemplate>(prototype.copy());
}

const KPComparisonPredicate* kxComparison(const KPPredicateRef& predicate)
{
    // A missing predicate passes through as null, so that ASSERT_TRUE can stop a test before it
    // reads the operator.
    return predicate ? predicate->asComparison() : nullptr;
}

} // namespace

// A named day is stored by its identifier, not as a date, and the operator is swapped for a text
// operator that stands for it: equal becomes MATCHES, less than ENDSWITH and greater than
// BEGINSWITH. "Today" with index 1 thus gives ENDSWITH and the identifier for today.
TEST(KXDateRowTemplate, RelativeDaysAreStoredAsIdentifiersWithSubstituteCodes)
{
    const struct
    {
        const char* day;
        int operatorIndex;
        KPPredicateOperatorType code;
        const char* identifier;
    } cases[] = {
        {"Today", 0, KPPredicateOperatorType::Matches, "com.korvane.simpleDatePicker.value.today"},
        {"Today", 1, KPPredicateOperatorType::EndsWith, "com.korvane.simpleDatePicker.value.today"},
        {"Today", 2, KPPredicateOperatorType::BeginsWith, "com.korvane.simpleDatePicker.value.today"},
        {"Yesterday", 0, KPPredicateOperatorType::Matches, "com.korvane.simpleDatePicker.value.yesterday"},
        {"One week ago", 0, KPPredicateOperatorType::Matches, "com.korvane.simpleDatePicker.value.oneWeekAgo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        auto row = kxDateRow();
        row->templateViews();
        row->simpleDatePickerPopUpButton()->setCurrentText(QString::fromLatin1(c.day));
        row->matchingTypePopUpButton()->setCurrentIndex(c.operatorIndex);
        const KPPredicateRef predicate = row->predicateWithSubpredicates({});
        ASSERT_TRUE(kxComparison(predicate));
        EXPECT_EQ(kxComparison(predicate)->predicateOperatorType(), c.code);
        EXPECT_EQ(kxComparison(predicate)->rightExpression()->constantValue(), QVariant(QString::fromLatin1(c.identifier)));
    }
    // With nothing chosen, the row falls back on its first key path, its first operator and Today,
    // and the format string pins all three.
    auto today = kxDateRow();
    today->templateViews();
    EXPECT_EQ(today->predicateWithSubpredicates({})->predicateFormat(),
              QStringLiteral("videoClip.creationDate MATCHES \"com.korvane.simpleDatePicker.value.today\""));
}

TEST(KXDateRowTemplate, SpecificDayIsTheWholeLocalDayEvenWhenTheClocksChange)
{
    // Has to outlive the rows, since both the picker's date and the computed bounds are read in
    // the local zone.
    KXBerlinZone zone;
    // In Berlin the second day has 23 hours and the third has 25. From 00:00:00 to 23:59:59 they
    // span 82799 and 89999 seconds instead of 86399, so an end found by adding a fixed day length
    // to midnight would miss.
    for (const char* day : {"2024-05-14", "2024-03-31", "2024-10-27"}) {
        SCOPED_TRACE(day);
        auto row = kxDateRow();
        row->templateViews();
        row->simpleDatePickerPopUpButton()->setCurrentText(QStringLiteral("Specific date"));
        // The time of 15:30 must leave no trace in the bounds; equality with a specific date
        // covers the day as a whole.
        row->datePicker()->setDateTime(QDateTime(QDate::fromString(QString::fromLatin1(day), Qt::ISODate), QTime(15, 30)));
        const KPPredicateRef predicate = row->predicateWithSubpredicates({});
        ASSERT_TRUE(kxComparison(predicate));
        EXPECT_EQ(kxComparison(predicate)->predicateOperatorType(), KPPredicateOperatorType::Between);
        // A BETWEEN predicate carries its lower and upper bound as the two arguments of the right
        // expression.
        const QList<KPExpressionRef> bounds = kxComparison(predicate)->rightExpression()->arguments();
        ASSERT_EQ(bounds.size(), 2);
        EXPECT_EQ(bounds.at(0)->constantValue().toDateTime().toSecsSinceEpoch(),
                  kxBerlinSeconds(QString::fromLatin1(day) + QStringLiteral(" 00:00:00")));
        EXPECT_EQ(bounds.at(1)->constantValue().toDateTime().toSecsSinceEpoch(),
                  kxBerlinSeconds(QString::fromLatin1(day) + QStringLiteral(" 23:59:59")));
        // The stored text parses back to the same range.
        EXPECT_TRUE(KPPredicate::predicateWithFormat(predicate->predicateFormat())->isEqual(*predicate));
    }
    // With less than, the day is not widened to a range: the picked moment is kept down to its 12
    // seconds.
    auto before = kxDateRow();
    before->templateViews();
    before->simpleDatePickerPopUpButton()->setCurrentText(QStringLiteral("Specific date"));
    before->matchingTypePopUpButton()->setCurrentIndex(1);
    const QDateTime picked(QDate(2024, 5, 14), QTime(15, 30, 12));
    before->datePicker()->setDateTime(picked);
    const KPPredicateRef predicate = before->predicateWithSubpredicates({});
    EXPECT_EQ(kxComparison(predicate)->predicateOperatorType(), KPPredicateOperatorType::LessThan);
    EXPECT_EQ(kxComparison(predicate)->rightExpression()->constantValue().toDateTime(), picked);
}

TEST(KXDateRowTemplate, StoredRulesShowTheirDayOperatorAndDate)
{
    auto row = kxDateRow();
    // BEGINSWITH is the stored code for greater than, which the operator menu shows as "is after".
    const KPPredicateRef yesterdayAfter = KPPredicate::predicateWithFormat(
        QStringLiteral("videoClip.creationDate BEGINSWITH \"com.korvane.simpleDatePicker.value.yesterday\""));
    EXPECT_EQ(row->matchForPredicate(yesterdayAfter), 1.0);
    row->setPredicate(yesterdayAfter);
    // A widget without a parent counts as hidden until it is shown. The views therefore get a
    // parent that is shown, so that isHidden tells what the row itself has hidden.
    QWidget placed;
    for (QWidget* view : row->templateViews())
        view->setParent(&placed);
    placed.show();
    EXPECT_EQ(row->simpleDatePickerPopUpButton()->currentText(), QStringLiteral("Yesterday"));
    EXPECT_EQ(row->matchingTypePopUpButton()->currentText(), QStringLiteral("is after"));
    EXPECT_TRUE(row->datePicker()->isHidden());
    // Reading the row back unchanged must give the stored text again, or opening a rule and
    // closing it would alter it.
    EXPECT_EQ(row->predicateWithSubpredicates({})->predicateFormat(), yesterdayAfter->predicateFormat());
    // Another key path, or text that names no day, is not the row's.
    EXPECT_EQ(row->matchForPredicate(KPPredicate::predicateWithFormat(
                  QStringLiteral("videoClip.name BEGINSWITH \"com.korvane.simpleDatePicker.value.yesterday\""))),
              0.0);
    // Key path and operator both fit here; only the text is no day identifier, and that alone
    // brings the match down to 0.
    EXPECT_EQ(
        row->matchForPredicate(KPPredicate::predicateWithFormat(QStringLiteral("videoClip.creationDate BEGINSWITH \"A\""))),
        0.0);

    // A plain date constant under EqualTo, not the BETWEEN range the row itself writes, has to be
    // understood as a specific date too.
    const QDateTime stored(QDate(2024, 5, 14), QTime(0, 0));
    auto dated = kxDateRow();
    dated->setPredicate(
        KPComparisonPredicate::create(KPExpression::expressionForKeyPath(QStringLiteral("videoClip.shootingDate")),
                                      KPExpression::expressionForConstantValue(stored),
                                      KPComparisonPredicateModifier::Direct, KPPredicateOperatorType::EqualTo));
    QWidget datedRow;
    for (QWidget* view : dated->templateViews())
        view->setParent(&datedRow);
    datedRow.show();
    EXPECT_EQ(dated->simpleDatePickerPopUpButton()->currentText(), QStringLiteral("Specific date"));
    // The shooting date is the second key path handed to the template, hence index 1.
    EXPECT_EQ(dated->keyPathPopUpButton()->currentIndex(), 1);
    EXPECT_EQ(dated->datePicker()->dateTime(), stored);
    // update brings the date picker's visibility in line with the chosen day, so it is called
    // after each change of the day before isHidden is read.
    dated->update();
    EXPECT_FALSE(dated->datePicker()->isHidden());
    dated->simpleDatePickerPopUpButton()->setCurrentText(QStringLiteral("Today"));
    dated->update();
    EXPECT_TRUE(dated->datePicker()->isHidden());
    dated->simpleDatePickerPopUpButton()->setCurrentText(QStringLiteral("Specific date"));
    dated->update();
    // The user's date survives a later preparation of the row.
    const QDateTime chosen(QDate(2024, 6, 1), QTime(8, 0));
    dated->datePicker()->setDateTime(chosen);
    dated->templateViews();
    // The rule set earlier holds 14 May at midnight. If templateViews loaded it again, the user's
    // 1 June at 08:00 would be lost.
    EXPECT_EQ(dated->datePicker()->dateTime(), chosen);
}

TEST(KXDateRowTemplate, AnUnexpectedConstantIsLoggedAndShowsTheDefaults)
{
    // The appender listens across both setPredicate and templateViews, so the message is found
    // whichever of the two logs it.
    auto log = std::make_shared<KXCollectingAppender>();
    log->start();
    auto row = kxDateRow();
    // 42 is neither a day identifier nor a date, though the key path is one of the row's own.
    row->setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("videoClip.creationDate == 42")));
    const QDateTime before = QDateTime::currentDateTime();
    row->templateViews();
    log->stop();
    EXPECT_EQ(log->levelOfMessage(QStringLiteral("Unknown constantValue type in date predicate editor template")), 0);
    EXPECT_EQ(row->simpleDatePickerPopUpButton()->currentText(), QStringLiteral("Today"));
    // The picker falls back on the current time. The five seconds allow for the gap between the
    // two clock readings.
    EXPECT_LE(std::abs(row->datePicker()->dateTime().secsTo(before)), 5);
}

TEST(KXRatingRowTemplate, FiveStarControlReadsAndWritesTheRating)
{
    KXRatingPredicateEditorRowTemplate prototype(
        {KPExpression::expressionForKeyPath(QStringLiteral("videoClip.userInfo.rating"))}, KPAttributeType::Integer64,
        KPComparisonPredicateModifier::Direct, kxRowOperators, 0);
    // The template itself has no star control; the copy made next does once its views have been
    // asked for.
    EXPECT_EQ(prototype.levelIndicator(), nullptr);
    auto row = std::static_pointer_cast<KXRatingPredicateEditorRowTemplate>(prototype.copy());
    const QList<QWidget*> views = row->templateViews();
    ASSERT_EQ(views.size(), 3);
    // The stars come last among the three views. The cast gives null for another kind of widget,
    // which the next line catches.
    auto* stars = dynamic_cast<KPLevelIndicator*>(views.last());
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->width(), 65);
    EXPECT_EQ(stars->cell().levelIndicatorStyle(), KPLevelIndicatorStyle::Rating);
    EXPECT_TRUE(stars->cell().isEditable());
    EXPECT_TRUE(stars->cell().isHighlighted());
    EXPECT_EQ(stars->cell().minValue(), 0);
    EXPECT_EQ(stars->cell().maxValue(), 5);

    // The views exist already, so setPredicate has to pass the rating on to the control that is in
    // place.
    row->setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("videoClip.userInfo.rating > 3")));
    EXPECT_EQ(stars->doubleValue(), 3);
    // The fourth star clicked.
    QTest::mouseClick(stars, Qt::LeftButton, {}, QPoint(13 * 3 + 6, 5));
    // At 65 pixels for five stars each is 13 wide, so the click at x = 13 * 3 + 6 = 45 falls in
    // the fourth, which spans 39 to 51.
    EXPECT_EQ(stars->doubleValue(), 4);
    EXPECT_EQ(row->predicateWithSubpredicates({})->predicateFormat(), QStringLiteral("videoClip.userInfo.rating > 4"));
    // A further copy keeps the rating with a control of its own.
    auto again = std::static_pointer_cast<KXRatingPredicateEditorRowTemplate>(row->copy());
    EXPECT_NE(again->levelIndicator(), stars);
    // The 4 came from the click and not from setPredicate, so the copy must take the rating as it
    // stands now.
    EXPECT_EQ(again->levelIndicator()->doubleValue(), 4);
}

TEST(KXColorspaceFormatter, NamesAndNumbersOfTheSourceColourSpaces)
{
    const KXColorspaceFormatter formatter(KXVideoClip::sourceColorSpaces());
    // The number is a position in the list of names. 6 is the last valid one here; 7, -1 and a
    // text such as "1" give a null string.
    EXPECT_EQ(formatter.stringForObjectValue(0), QStringLiteral("Rec. 709"));
    EXPECT_EQ(formatter.stringForObjectValue(qlonglong(6)), QStringLiteral("CLog"));
    EXPECT_TRUE(formatter.stringForObjectValue(7).isNull());
    EXPECT_TRUE(formatter.stringForObjectValue(-1).isNull());
    EXPECT_TRUE(formatter.stringForObjectValue(QStringLiteral("1")).isNull());

    // Starts with a valid number so that both a successful write and the reset on failure can be
    // seen.
    QVariant value = 3;
    QString error;
    EXPECT_TRUE(formatter.getObjectValue(&value, QStringLiteral("LogC"), &error));
    EXPECT_EQ(value, QVariant(qlonglong(1)));
    // Names are matched with their case, and the empty text is no name. Failure clears the value
    // and fills in the error, and a null error pointer is accepted.
    for (const char* text : {"logc", ""}) {
        SCOPED_TRACE(text);
        value = 3;
        EXPECT_FALSE(formatter.getObjectValue(&value, QString::fromLatin1(text), &error));
        EXPECT_FALSE(value.isValid());
        EXPECT_EQ(error, QStringLiteral("Unknown Enum String %1.").arg(QString::fromLatin1(text)));
        EXPECT_FALSE(formatter.getObjectValue(&value, QString::fromLatin1(text), nullptr));
    }
    const KXColorspaceFormatter twice({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")});
    EXPECT_TRUE(twice.getObjectValue(&value, QStringLiteral("A"), nullptr));
    // With a name that occurs twice the first position wins: "A" gives 0, not 2.
    EXPECT_EQ(value, QVariant(qlonglong(0)));
}
