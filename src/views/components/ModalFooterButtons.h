#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class PrimaryButton;
class SecondaryButton;

// The usual sheet footer: a cancel button at the left, the primary action at the right. The
// primary is red when destructive, disabled while disabled or loading, and shows a spinner in
// place of its icon while loading. The kit only forwards presses; the sheet decides.
class ModalFooterButtons : public QWidget
{
    Q_OBJECT
public:
    ModalFooterButtons(const QString &cancelTitle, const QString &primaryTitle, QWidget *parent = nullptr);
    // Everything at once, in the order the sheets use.
    ModalFooterButtons(const QString &cancelTitle, const QString &primaryTitle, const QString &primaryIcon,
                       bool isPrimaryDestructive, bool isPrimaryDisabled, bool isLoading, const QColor &primaryColor,
                       std::function<void()> onCancel, std::function<void()> onPrimary, QWidget *parent = nullptr);

    void setPrimaryTitle(const QString &title);
    void setPrimaryIcon(const QString &symbol); // empty: no icon
    void setPrimaryDestructive(bool destructive);
    void setPrimaryDisabled(bool disabled);
    void setLoading(bool loading);
    void setPrimaryColor(const QColor &color); // invalid: the preferences' primary colour

    bool isPrimaryDestructive() const { return m_destructive; }
    bool isPrimaryDisabled() const { return m_disabled; }
    bool isLoading() const { return m_loading; }

    PrimaryButton *primaryButton() const { return m_primary; }
    SecondaryButton *cancelButton() const { return m_cancel; }

signals:
    void cancelClicked();
    void primaryClicked();

private:
    void refresh();

    PrimaryButton *m_primary;
    SecondaryButton *m_cancel;
    QString m_icon;
    QColor m_color;
    bool m_destructive = false;
    bool m_disabled = false;
    bool m_loading = false;
};
