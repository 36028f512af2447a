#pragma once

#include <QWidget>

class KitLabel;
class ListScaffold;
class QHBoxLayout;

// The header the account screens (Workers, KV, R2, Pages, Tunnels) open with: the title over a
// subtitle line on the control background, the screen's tools at the right. They all share this one
// geometry, so switching between them moves neither the header nor the list under it.
class AccountScreenHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int padding = 16;
    static constexpr int titleSpacing = 2;
    static constexpr int toolSpacing = 12;

    explicit AccountScreenHeader(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    KitLabel *titleLabel() const { return m_title; }
    KitLabel *subtitleLabel() const { return m_subtitle; }
    // Tools line up at the right in the order added.
    void addTool(QWidget *tool);

    // Stacks the header, a rule, then the search strip (`search` over a rule) on top of `scaffold`.
    // Returns the strip: the screens show and hide it as one piece.
    QWidget *addTo(ListScaffold *scaffold, QWidget *search);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepSubtitleLine();

    QHBoxLayout *m_row = nullptr;
    KitLabel *m_title = nullptr;
    KitLabel *m_subtitle = nullptr;
};
