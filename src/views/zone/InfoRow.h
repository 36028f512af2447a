#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

// One label/value row of a card. The value is one line cut in its middle; it can be selected, and its
// context menu copies it whole. There is no copy button.
class InfoRow : public QWidget
{
    Q_OBJECT
public:
    InfoRow(const std::optional<QString> &label, const QString &value, QWidget *parent = nullptr);

    std::optional<QString> label() const { return m_label; }
    QString value() const { return m_value; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::optional<QString> m_label;
    QString m_value;
    bool m_hovered = false;
};
