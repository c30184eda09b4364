/*
 * Keeps a comment text in step between a line edit, the "commentString" key and the selected
 * clips. Typing goes through setCommentString, which announces the key's change; a write through
 * the key takes the same path and also refreshes the field. The base class supplies the selection
 * handling, and the overrides here clear the field or fill it from a clip.
 */
#include "app/shell/KXFastUserInfoCommentContentController.h"

#include "model/KXVideoClip.h"
#include "platform/ui/KPLayouts.h"

#include <QLineEdit>

namespace {
const QString kxCommentKey = QStringLiteral("commentString");

// Registered under the name that the constructor hands to the base class; the two must match. An
// owner of another class gets no view.
const KPLayoutRegistration kKXCommentLayout("FastUserInfoCommentView", [](KPResponder& owner) -> QWidget* {
    auto* controller = dynamic_cast<KXFastUserInfoCommentContentController*>(&owner);
    if (!controller)
        return nullptr;
    auto* view = new QWidget;
    view->resize(260, 24);
    auto* field = new QLineEdit(view);
    field->setGeometry(0, 0, 260, 24);
    field->setPlaceholderText(QStringLiteral("Comment"));
    // Every keystroke is the new comment (a binding would hold the content: it lives as long as
    // the HUD).
    QObject::connect(field, &QLineEdit::textEdited, view,
                     [controller](const QString& text) { controller->setCommentString(text); });
    controller->setCommentField(field);
    controller->setFirstResponderView(field);
    return view;
});
} // namespace

KXFastUserInfoCommentContentController::KXFastUserInfoCommentContentController()
    : KXFastUserInfoSelectedClipsContentController(QStringLiteral("FastUserInfoCommentView"))
{
}

KXFastUserInfoCommentContentController::~KXFastUserInfoCommentContentController()
{
    // Called here because, once this destructor is done, virtual calls no longer reach this
    // class's overrides.
    stopObserving();
}

void KXFastUserInfoCommentContentController::viewDidLoad()
{
    setHudTitle(QString());
    setHudTitle(QStringLiteral("Comment"));
    observeSelection(kxCommentKey, QStringLiteral("currentVideoVersion.videoClip.comment"));
}

void KXFastUserInfoCommentContentController::setCommentString(const QString& comment)
{
    changeValueForKey(kxCommentKey, [&] { mComment = comment; });
    // Text that was just typed already equals the field's, so setText is skipped; it would move
    // the cursor to the end at every keystroke.
    if (mField && mField->text() != comment)
        mField->setText(comment);
}

void KXFastUserInfoCommentContentController::setCommentOfSelectedVersionsTo(const QString& comment)
{
    writeSelectedClips([&comment](KXVideoClip& clip) { clip.setComment(comment); });
}

// Changes the field alone: setText does not emit textEdited, so mComment keeps its value.
void KXFastUserInfoCommentContentController::resetControl()
{
    if (mField)
        mField->setText(QString());
}

void KXFastUserInfoCommentContentController::showValueOfClip(const KXVideoClip& clip)
{
    if (mField)
        mField->setText(clip.comment());
}

QVariant KXFastUserInfoCommentContentController::valueForKey(const QString& key) const
{
    if (key == kxCommentKey)
        return mComment;
    return KXFastUserInfoSelectedClipsContentController::valueForKey(key);
}

// A null value becomes an empty comment through toString().
void KXFastUserInfoCommentContentController::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == kxCommentKey)
        setCommentString(value.toString());
    else
        KXFastUserInfoSelectedClipsContentController::setValueForKey(value, key);
}
