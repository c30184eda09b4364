/*
 * Edits the wildcard pattern of one destination path in a one-step sheet. The registered layout
 * builds the step's widget and gives the step its token view; the step then becomes that view's
 * delegate. Text changes flow through the delegate call into the step's output, and the wizard
 * reads this output when the sheet finishes and writes it to the path, so the path keeps its old
 * pattern until then. For the view's wildcard list the step resolves a token against the sample
 * copy items, to give an example, a count and a colour.
 */
#include "app/wizards/KXDestinationPathEditorWizard.h"

#include "app/wizards/KXWizardSheetController.h"
#include "datastore/KDTransactionGuard.h"
#include "jobs/common/KXCopyItem.h"
#include "model/KXDestinationPath.h"
#include "platform/core/KPAttributedString.h"
#include "platform/ui/KPColorConversion.h"
#include "platform/ui/KPLayouts.h"
#include "wildcards/KXTokenParser.h"

#include <QVBoxLayout>
#include <QWidget>

#ifndef KORVANE_HELP_URL
// A build can define the help root itself; this fallback keeps the file compiling when it does
// not.
#define KORVANE_HELP_URL ""
#endif

namespace {

constexpr KPColor kKXNoneAvailableColor = KPColor::calibratedRGB(0.6f, 0.1f, 0.1f, 1.0f);
constexpr KPColor kKXSomeAvailableColor = KPColor::calibratedRGB(0.7f, 0.5f, 0.0f, 1.0f);
constexpr KPColor kKXAllAvailableColor = KPColor::calibratedRGB(0.0f, 0.0f, 0.0f, 1.0f);
// The platform's light grey (two thirds white).
constexpr KPColor kKXPlaceholderExampleColor = KPColor::calibratedRGB(2.0f / 3, 2.0f / 3, 2.0f / 3, 1.0f);

QWidget* kxBuildDestinationPathEditorView(KPResponder& owner)
{
    // The builder must hand its token view to the step, so any other owner gets no view.
    auto* step = dynamic_cast<KXDestinationPathEditorWizardStep*>(&owner);
    if (!step)
        return nullptr;
    std::unique_ptr<KXTokenView> tokenView = KXTokenView::create();
    if (!tokenView)
        return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("KXDestinationPathEditorView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(tokenView->view());
    // Ownership splits here: the layout has made the token view's widget a child of `view`, while
    // the KXTokenView object moves to the step.
    step->setTokenView(std::move(tokenView));
    return view;
}

// Registered during static initialisation under the name that create() passes to
// KPLayouts::load(); the two strings must stay equal.
const KPLayoutRegistration kxDestinationPathEditorLayout("KXDestinationPathEditorView", kxBuildDestinationPathEditorView);

KPAttributedString kxColoredText(const QString& text, const KPColor& color)
{
    KPTextAttributes attributes;
    attributes.foregroundColor = color;
    return KPAttributedString(text, attributes);
}

} // namespace

KXDestinationPathEditorWizardStep::KXDestinationPathEditorWizardStep(const KXDestinationPathRef& path,
                                                                     const QList<KXCopyItemRef>& copyItems)
    : mDestinationPath(path), mCopyItems(copyItems)
{
}

KXDestinationPathEditorWizardStep::~KXDestinationPathEditorWizardStep()
{
    // mTokenView is destroyed after this body has run, so the delegate is cleared first and the
    // dying view cannot call back into a half-destroyed step.
    if (mTokenView)
        mTokenView->setDelegate(nullptr);
}

std::shared_ptr<KXDestinationPathEditorWizardStep>
KXDestinationPathEditorWizardStep::create(const KXDestinationPathRef& path, const QList<KXCopyItemRef>& copyItems)
{
    auto step = std::make_shared<KXDestinationPathEditorWizardStep>(path, copyItems);
    // Loading calls the builder above with this step as owner, which fills mTokenView. Both
    // results are tested because awakeFromNib() uses the token view without a check.
    QWidget* view = KPLayouts::load(QStringLiteral("KXDestinationPathEditorView"), *step);
    if (!view || !step->mTokenView)
        return nullptr;
    step->setView(view);
    step->awakeFromNib();
    return step;
}

void KXDestinationPathEditorWizardStep::setTokenView(std::unique_ptr<KXTokenView> view)
{
    mTokenView = std::move(view);
}

void KXDestinationPathEditorWizardStep::awakeFromNib()
{
    mTokenView->setDelegate(this);
}

bool KXDestinationPathEditorWizardStep::respondsToStepOperation(KXWizardStepOperation operation) const
{
    return operation == KXWizardStepOperation::BecomeActive;
}

void KXDestinationPathEditorWizardStep::becomeActive()
{
    // The pattern is read from the path on each activation, so unsaved text is replaced. The
    // output is then set explicitly and exists even when the user types nothing.
    mTokenView->setStringValue(mDestinationPath ? mDestinationPath->relativePath() : QString());
    updateOutput();
}

void KXDestinationPathEditorWizardStep::updateOutput()
{
    setOutput(
        {{destinationPathStringKey, mTokenView->stringValue()},
         {attributedDestinationPathStringKey, QVariant::fromValue(KPAttributedString(mTokenView->attributedStringValue()))}});
}

KPAttributedString KXDestinationPathEditorWizardStep::exampleForToken(const KXTokenRef& token) const
{
    const KXTokenParser& parser = KXTokenParser::sharedParser();
    for (const KXCopyItemRef& item : mCopyItems) {
        // A null string means that the item cannot resolve the token, while an empty one counts as
        // a value. With a first item that gives null and a second that gives "A001", the example
        // is "A001".
        const QString text = parser.resolvedStringForToken(token, item);
        if (!text.isNull())
            return KPAttributedString(text);
    }
    bool placeholders = false;
    // Without copy items the parser gets a null item and still supplies the placeholder text.
    const KXCopyItemRef first = mCopyItems.isEmpty() ? nullptr : mCopyItems.first();
    return kxColoredText(parser.resolvedStringForTokens({token}, first, &placeholders), kKXPlaceholderExampleColor);
}

KPAttributedString KXDestinationPathEditorWizardStep::availabilityForToken(const KXTokenRef& token) const
{
    const KXTokenParser& parser = KXTokenParser::sharedParser();
    qsizetype resolved = 0;
    for (const KXCopyItemRef& item : mCopyItems)
        if (!parser.resolvedStringForToken(token, item).isNull())
            ++resolved;
    const qsizetype all = mCopyItems.size();
    // Zero is tested first, so an empty item list gives "0 / 0" in red instead of passing for
    // complete. With three items, 2 resolved gives "2 / 3" in orange and 3 gives black.
    const KPColor color =
        resolved == 0 ? kKXNoneAvailableColor : (resolved < all ? kKXSomeAvailableColor : kKXAllAvailableColor);
    return kxColoredText(QStringLiteral("%1 / %2").arg(resolved).arg(all), color);
}

void KXDestinationPathEditorWizardStep::tokenViewDidChangeStringValue(KXTokenView&, const QString&)
{
    // The text passed in is ignored: updateOutput() reads both forms from the view, so the plain
    // and the attributed pattern come from the same state.
    updateOutput();
}

QString KXDestinationPathEditorWizardStep::tokenViewStringForToken(KXTokenView&, const KXTokenRef& token)
{
    return exampleForToken(token).string();
}

QString KXDestinationPathEditorWizardStep::tokenViewStatusTextForToken(KXTokenView&, const KXTokenRef& token)
{
    return availabilityForToken(token).string();
}

QColor KXDestinationPathEditorWizardStep::tokenViewColorForToken(KXTokenView&, const KXTokenRef& token, const QString& column)
{
    // Every column other than "availability" takes the colour of the example.
    const KPAttributedString text =
        column == QLatin1String("availability") ? availabilityForToken(token) : exampleForToken(token);
    // An empty text has no character at index 0 to ask for attributes. It gives an invalid QColor,
    // as does a text without a foreground colour.
    const std::optional<KPColor> color = text.isEmpty() ? std::nullopt : text.attributesAt(0).foregroundColor;
    return color ? kpQColor(*color) : QColor();
}

std::shared_ptr<KXDestinationPathEditorWizard> KXDestinationPathEditorWizard::create(const KXDestinationPathRef& path,
                                                                                     const QList<KXCopyItemRef>& copyItems)
{
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<KXDestinationPathEditorWizard> editor(new KXDestinationPathEditorWizard);
    editor->mStep = KXDestinationPathEditorWizardStep::create(path, copyItems);
    editor->mWizardSheetController = KXWizardSheetController::create();
    if (!editor->mStep || !editor->mWizardSheetController)
        return nullptr;
    editor->mWizardSheetController->setDelegate(editor);
    editor->mEditedDestinationPath = path;
    editor->mStep->setFinishButtonTitle(QStringLiteral("OK"));
    editor->mWizardSheetController->addStepController(editor->mStep);
    return editor;
}

KXDestinationPathEditorWizard::~KXDestinationPathEditorWizard() = default;

void KXDestinationPathEditorWizard::startWizard(KXWizardStepController* step)
{
    QWidget* view = step ? step->view() : nullptr;
    startWizardOnWindow(view ? view->window() : nullptr);
}

void KXDestinationPathEditorWizard::startWizardOnWindow(QWidget* window)
{
    mWizardSheetController->showSheetModalForWindow(window);
}

bool KXDestinationPathEditorWizard::respondsToWizardOperation(KXWizardDelegateOperation operation) const
{
    // Finishing is what stores the pattern; a cancel is not asked for, and the path then stays as
    // it was.
    return operation == KXWizardDelegateOperation::HelpButtonUrlForStep || operation == KXWizardDelegateOperation::DidFinish;
}

QString KXDestinationPathEditorWizard::wizardTitleForStep(KXWizardViewController&, KXWizardStepController*)
{
    return QStringLiteral("Clip-metadata based copy destinations");
}

QString KXDestinationPathEditorWizard::wizardSubTitleForStep(KXWizardViewController&, KXWizardStepController*)
{
    return QStringLiteral("Drag and drop wildcards from the \"Wildcards\" outline to the \"Path\" text field");
}

QUrl KXDestinationPathEditorWizard::wizardHelpButtonUrlForStep(KXWizardViewController&, KXWizardStepController*)
{
    const QString root = QStringLiteral(KORVANE_HELP_URL);
    return root.isEmpty() ? QUrl() : QUrl(root + QStringLiteral("?tag=wildcards"));
}

void KXDestinationPathEditorWizard::wizardDidFinish(KXWizardViewController&)
{
    const QVariantMap output = mStep->output();
    storePattern(
        mEditedDestinationPath, output.value(KXDestinationPathEditorWizardStep::destinationPathStringKey).toString(),
        output.value(KXDestinationPathEditorWizardStep::attributedDestinationPathStringKey).value<KPAttributedString>());
    // Called after the store, so the delegate sees the new pattern in the path.
    if (mDelegate)
        mDelegate->destinationPathEditorWizardDidFinish(*this);
}

void KXDestinationPathEditorWizard::storePattern(const KXDestinationPathRef& path, QString pattern,
                                                 KPAttributedString attributed)
{
    if (!path)
        return;
    // One transaction spans both setters, so the plain and the attributed pattern change together.
    KDTransactionGuard transaction(path->managedObjectContext());
    // The plain pattern decides for both forms: "A/B" gets a slash in each, "A/B/" is left alone,
    // and an empty pattern becomes "/".
    if (!pattern.endsWith(QLatin1Char('/'))) {
        pattern += QLatin1Char('/');
        attributed.append(QStringLiteral("/"), KPTextAttributes());
    }
    path->setAttributedRelativePath(QVariant::fromValue(attributed));
    path->setRelativePath(pattern);
}
