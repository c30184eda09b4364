#pragma once

#include "model/KXModelForward.h"
#include "platform/core/KPKeyValueObserving.h"
#include "ui/kit/KIColorizedTextFields.h"

#include <memory>

// A field of one item of a project's production information, bound by "value" to an object
// with a "currentFolder" (the selection): while the item is empty it shows, as its placeholder,
// the distinct values the current folder's clips carry for that item, joined by ", ", and
// follows the folder and its clips.
class KXProjectSettingsTextField : public KIColorizedTextField
{
public:
    explicit KXProjectSettingsTextField(QWidget* parent = nullptr);
    ~KXProjectSettingsTextField() override;

    QString lastObservedKeyPathComponent() const { return mLastComponent; }
    KPObject* observedObject() const { return mObservedObject; }

    // Reads the "value" binding and starts following the bound object's current folder.
    void awakeFromNib();
    void updateBindingWithFolder(const KXFolderRef& folder);

private:
    void scheduleUpdate();

    QString mLastComponent;
    KPObject* mObservedObject = nullptr;
    KPKeyValueObservation mFolderObservation;
    KPKeyValueObservation mClipsObservation;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
