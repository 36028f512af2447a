#pragma once

#include <QWidget>

// The background of a sidebar: a flat fill in the sidebar colour (light and dark).
class VisualEffectSidebar : public QWidget
{
    Q_OBJECT
public:
    explicit VisualEffectSidebar(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
