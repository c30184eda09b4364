#pragma once

#include "grading/editors/KGCurveView.h"
#include "grading/editors/KGEditorsSupport.h"
#include "platform/core/KPUserDefaults.h"

#include <QPointer>
#include <QWidget>

// What the panels with a curve window share: the window and its editor, whose delegate the
// panel is, and gradeControlPointIndex (observable, kept in the user default of that name),
// which sets the editor's segments to the index plus the panel's offset.
template <typename Base> class KXCurveWindowPanel : public Base, public KGCurveViewDelegate
{
public:
    using Base::Base;
    ~KXCurveWindowPanel() override { delete mCurveEditWindow.data(); }

    qint64 gradeControlPointIndex() const { return mGradeControlPointIndex; }
    void setGradeControlPointIndex(qint64 index)
    {
        this->changeValueForKey(kgGradeControlPointIndexKey, [&] { mGradeControlPointIndex = index; });
        KPUserDefaults::standardUserDefaults().setInteger(index, kgGradeControlPointIndexKey);
        if (mCurveEditView)
            mCurveEditView->userSetNumberOfPoints(index + segmentsAboveIndex());
    }
    QWidget* curveEditWindow() const { return mCurveEditWindow; }
    KGCurveView* curveEditView() const { return mCurveEditView; }

    QVariant valueForKey(const QString& key) const override
    {
        if (key == kgGradeControlPointIndexKey)
            return mGradeControlPointIndex;
        return Base::valueForKey(key);
    }
    void setValueForKey(const QVariant& value, const QString& key) override
    {
        if (key == kgGradeControlPointIndexKey)
            setGradeControlPointIndex(value.toLongLong());
        else
            Base::setValueForKey(value, key);
    }
    void teardown() override
    {
        if (mCurveEditView)
            mCurveEditView->setDelegate(nullptr);
        delete mCurveEditWindow.data();
        Base::teardown();
    }

protected:
    // The segments a curve gets beyond gradeControlPointIndex.
    virtual qint64 segmentsAboveIndex() const { return 0; }
    void makeCurveEditWindow(const QString& title)
    {
        KGCurveView* view = nullptr;
        mCurveEditWindow = kgNewCurveEditWindow(title, &view);
        mCurveEditView = view;
    }

    qint64 mGradeControlPointIndex = 0;
    QPointer<QWidget> mCurveEditWindow;
    QPointer<KGCurveView> mCurveEditView;
};
