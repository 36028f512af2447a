#pragma once

#include "config/DesignSystem.h"

#include <QAbstractButton>
#include <QFont>
#include <QString>
#include <QWidget>

class KitLabel;
class QVBoxLayout;
class RoundedPanel;

// Pieces the settings pages share: a scrolling page column, cards of rows, thin dividers.
namespace SettingsKit {

KitLabel *label(const QString &text, qreal size, QFont::Weight weight, DesignSystem::Color role, QWidget *parent);

// A scroll area filling `page`; returns the column inside it (no spacing, no margins).
QVBoxLayout *scrollColumn(QWidget *page);

// A card: control background, corner radius 12, a 0.5 pt outline in the separator colour; rows go into
// its layout (no spacing).
RoundedPanel *card(QWidget *parent);

// A card row: title over description on the left, `control` on the right. `texts` receives the text
// column so callers can add lines under the description.
QWidget *row(const QString &title, const QString &description, QWidget *control, QWidget *parent,
             QVBoxLayout **texts = nullptr);

// A plain symbol button (no fill) drawn in the secondary colour; focusable, Enter/Space press it.
class SymbolButton : public QAbstractButton
{
public:
    SymbolButton(const QString &symbol, int symbolSize, int boxSize, QWidget *parent);
    void setSymbol(const QString &symbol);
    QSize sizeHint() const override { return {m_box, m_box}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    int m_box;
};

class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent, int leadingIndent = 0, int trailingIndent = 0);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_leading;
    int m_trailing;
};

} // namespace SettingsKit
