#pragma once

#include "views/components/RoundedPanel.h"

class QVBoxLayout;
class KitLabel;

// A titled card grouping form fields: title (system 15 semibold) over the content, inset 16,
// on the control background, radius 12. Add fields to contentLayout() or pass one content widget.
class ModalSection : public RoundedPanel
{
    Q_OBJECT
public:
    explicit ModalSection(const QString &title, QWidget *content = nullptr, QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_layout; }
    KitLabel *titleLabel() const { return m_title; }

private:
    QVBoxLayout *m_layout;
    KitLabel *m_title;
};
