#pragma once

#include "config/DesignSystem.h"

#include <QLabel>

#include <optional>

// A label whose text colour is a named colour (or a fixed one), kept right across light and dark
// appearance, and whose font optionally follows the appearance preferences.
class KitLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KitLabel(const QString &text = {}, QWidget *parent = nullptr);

    // Text colour from the palette table (e.g. primaryLabel, secondaryLabel, green).
    void setRole(DesignSystem::Color role, qreal opacity = 1.0);
    // A fixed text colour.
    void setColor(const QColor &color);
    // The preferences' font at `size` (scaled by the font-size preference) with `weight`.
    void setPreferenceFont(qreal size, QFont::Weight weight = QFont::Normal);
    // A fixed system font.
    void setSystemFont(qreal size, QFont::Weight weight = QFont::Normal);
    // Wraps and never cuts.
    void setWrapping(bool wrap);
    // One line, cut with an ellipsis when too long (the full text in the tooltip); `mode` says where
    // (a file name keeps its start and its extension with Qt::ElideMiddle).
    void setElided(bool elided, Qt::TextElideMode mode = Qt::ElideRight);
    // An elided label holds no more than a screen's width can show (written out, both ends kept); the text it
    // was given is kept as the property "wholeText", which its Copy Name takes. Hides QLabel::setText, which
    // is not virtual: a label set through a QLabel pointer holds its text as given.
    void setText(const QString &text);
    bool isElided() const { return m_elided; }
    Qt::TextElideMode elideMode() const { return m_elideMode; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColor();
    void applyFont();
    int lineHeight() const;

    std::optional<DesignSystem::Color> m_role;
    qreal m_opacity = 1.0;
    QColor m_color;
    std::optional<std::pair<qreal, QFont::Weight>> m_prefFont;
    bool m_elided = false;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
    bool m_applying = false;
    QString m_tipSource;
};
