#pragma once

#include <QWidget>

// The settings' About page: the brand, the version, three links and the notices.
class AboutSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AboutSettingsView(QWidget *parent = nullptr);
};
