#pragma once

#include <QCoroTask>
#include <QWidget>

#include <memory>

class AuthViewModel;
class KitLabel;
class PrimaryButton;
class QLineEdit;
class QAbstractButton;

// The API token page: enters, replaces or removes the Cloudflare token. A stored token is never shown;
// the field holds a fixed mask instead.
class APIKeySettingsView : public QWidget
{
    Q_OBJECT
public:
    // 32 bullets (U+2022).
    static QString mask();

    explicit APIKeySettingsView(std::shared_ptr<AuthViewModel> viewModel, QWidget *parent = nullptr);

    bool hasToken() const { return m_hasToken; }
    QString fieldText() const;

    // What the field holds after a refresh, given whether a token is stored and what it holds now.
    static QString refreshedFieldText(bool tokenStored, const QString &fieldText);
    QCoro::Task<> refreshTokenUIState();
    QCoro::Task<> save();
    void remove();

private:
    void setHasToken(bool value);
    void updateSaveButton();

    std::shared_ptr<AuthViewModel> m_viewModel;
    bool m_hasToken = false;
    QWidget *m_statusCard = nullptr;
    KitLabel *m_subtitle = nullptr;
    QLineEdit *m_field = nullptr;
    QAbstractButton *m_eye = nullptr;
    PrimaryButton *m_save = nullptr;
};
