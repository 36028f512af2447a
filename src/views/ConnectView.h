#pragma once

#include <QWidget>

class PrimaryButton;

// The small screen shown to a signed-out user after onboarding: the brand, one line and "Open Setup".
class ConnectView : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectView(QWidget *parent = nullptr);

    PrimaryButton *openSetupButton() const { return m_openSetup; }

signals:
    void openSetupRequested();

private:
    PrimaryButton *m_openSetup = nullptr;
};
