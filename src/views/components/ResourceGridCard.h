#pragma once

#include "views/components/RoundedPanel.h"

#include <optional>

class KitLabel;
class SymbolView;

// A grid card: a 36 x 36 badge (the symbol in white on `accentColor`), the title and an optional
// subtitle. Selected: outlined in the primary colour, 1.5 wide; otherwise the separator, 0.5.
// Emits clicked() when pressed, for the hosting screen to act on.
class ResourceGridCard : public RoundedPanel
{
    Q_OBJECT
public:
    ResourceGridCard(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                     const QColor &accentColor, bool isSelected = false, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const;
    std::optional<QString> subtitle() const { return m_subtitleText; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyPreferences();

    QColor m_accent;
    bool m_selected;
    KitLabel *m_title;
    KitLabel *m_subtitle = nullptr;
    std::optional<QString> m_subtitleText;
};
