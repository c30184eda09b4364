#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

// A shown, active window with a line edit and a button, for tests of what editing a text field
// changes.
struct KUFieldWindowFixture
{
    KUFieldWindowFixture()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("OK"), &window);
        layout->addWidget(field);
        layout->addWidget(button);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void focus(QWidget* widget)
    {
        widget->setFocus();
        QApplication::processEvents();
    }
    QWidget window;
    QLineEdit* field;
    QPushButton* button;
};
