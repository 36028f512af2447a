#pragma once

#include <QWidget>

class ActivityIndicator;
class KitLabel;
class PrimaryButton;
class SecondaryButton;

// The small screen shown to a signed-out user after onboarding: the brand, one line and "Open Setup".
// While the keyring is read it waits instead; when the keyring could not be read it shows why, with
// "Try Again" beside "Open Setup".
class ConnectView : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectView(QWidget *parent = nullptr);

    static inline const QString waitingText = QStringLiteral("Waiting for the system keyring…");

    void showSignedOut();
    void showWaitingForKeyring();
    void showKeyringFailure(const QString &reason);

    PrimaryButton *openSetupButton() const { return m_openSetup; }
    SecondaryButton *tryAgainButton() const { return m_tryAgain; }
    QString statusText() const;

signals:
    void openSetupRequested();
    void tryAgainRequested();

private:
    KitLabel *m_subtitle = nullptr;
    ActivityIndicator *m_activity = nullptr;
    PrimaryButton *m_openSetup = nullptr;
    SecondaryButton *m_tryAgain = nullptr;
};
