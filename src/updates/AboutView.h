#pragma once

#include <QWidget>

// The About screen shown in the main window's About sheet; "Close" asks the sheet to close.
class AboutView : public QWidget
{
    Q_OBJECT
public:
    explicit AboutView(QWidget *parent = nullptr);

signals:
    void closeRequested();
};
