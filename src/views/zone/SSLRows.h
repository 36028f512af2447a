#pragma once

#include "models/SSLSettings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityIndicator;
class QLabel;

// The small pieces of the SSL/TLS tab. None keeps state or talks to the view model: each draws what it
// is given and reports a user action through its signal or callback.

// An on/off switch: a check box drawn as a track and a knob. Space toggles it; it reports only clicks.
class SwitchCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit SwitchCheckBox(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

// A symbol on a 34 x 34 rounded square tinted with the symbol's colour at 10%.
class SymbolTile : public QWidget
{
    Q_OBJECT
public:
    SymbolTile(const QString &symbol, std::function<QColor()> tint, QWidget *parent = nullptr);
    void setTint(std::function<QColor()> tint);
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    std::function<QColor()> m_tint;
};

// One choice of encryption mode; the whole card is one button (Space or Enter presses it).
class SSLModeCard : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SSLModeCard(SSLMode mode, QWidget *parent = nullptr);

    SSLMode mode() const { return m_mode; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // While disabled a card that is not selected is drawn at 60%.
    void setDisabledState(bool disabled);

    static QString descriptionText(SSLMode mode);
    // The warning line of Flexible and Full; empty for the others.
    static QString warningText(SSLMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();

    SSLMode m_mode;
    bool m_selected = false;
    QLabel *m_mark = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_badge = nullptr;
    QLabel *m_description = nullptr;
    QWidget *m_warningRow = nullptr;
};

// One on/off zone setting: icon tile, title, description (or the orange unavailable text), and at the
// end a lock (unavailable), a spinner (not read yet) or the switch (with a spinner while saving).
class SettingToggleRow : public QWidget
{
    Q_OBJECT
public:
    SettingToggleRow(const QString &icon, const QString &title, const QString &description, QWidget *parent = nullptr);

    void setState(std::optional<bool> value, bool isSaving, const std::optional<QString> &unavailable);
    SwitchCheckBox *toggle() const { return m_switch; }
    QString title() const { return m_titleText; }
    bool showsLock() const;
    bool showsSpinner() const;

signals:
    void toggled(bool on);

private:
    QString m_titleText;
    QString m_descriptionText;
    QLabel *m_description = nullptr;
    QLabel *m_lock = nullptr;
    ActivityIndicator *m_spinner = nullptr;
    SwitchCheckBox *m_switch = nullptr;
};

// One edge certificate pack: hosts, type and status badges, and the first certificate's expiry.
class CertificatePackRow : public QWidget
{
    Q_OBJECT
public:
    explicit CertificatePackRow(const CertificatePack &pack, QWidget *parent = nullptr);

    QColor statusColor() const;
    static QColor statusColor(const QString &colorName);
    // The hosts named on the row; the rest are counted.
    static constexpr qsizetype shownHosts = 20;
    QString hostsText() const;
    QString typeText() const;
    QString statusText() const;
    // "Expires <date>", or empty when the pack shows no expiry.
    QString expiryText() const;

    // An internet date-time (with or without a fraction, zone designator required) as a medium date in
    // the user's locale and time zone; any other text unchanged.
    static QString formatDate(const QString &text);

private:
    CertificatePack m_pack;
};

// A spinner and "Loading…".
class LoadingRow : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingRow(QWidget *parent = nullptr);
};

// Why a section or setting cannot be shown.
class UnavailableRow : public QWidget
{
    Q_OBJECT
public:
    explicit UnavailableRow(const QString &message = {}, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    QString message() const;

private:
    QLabel *m_text = nullptr;
};
