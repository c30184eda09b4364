#pragma once

#include <QLabel>

// The activity panes' static labels in the theme's "information.label" colour.
class KXActivityInfoViewLabelTextField : public QLabel
{
public:
    explicit KXActivityInfoViewLabelTextField(const QString& text = QString(), QWidget* parent = nullptr);
};

// The same in the theme's "darkInformation.title" colour.
class KXActivityInfoViewLabelDarkTextField : public QLabel
{
public:
    explicit KXActivityInfoViewLabelDarkTextField(const QString& text = QString(), QWidget* parent = nullptr);
};
