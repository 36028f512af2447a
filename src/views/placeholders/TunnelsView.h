#pragma once

#include "views/placeholders/PlaceholderScreen.h"

// Stand-in for the Zero Trust Tunnels screen until it is built.
class TunnelsView : public PlaceholderScreen
{
public:
    TunnelsView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr)
        : PlaceholderScreen(QStringLiteral("Zero Trust Tunnels"), QStringLiteral("network.badge.shield.half.filled"), parent), m_context{token, accountId}
    {
    }
    const SectionContext &context() const { return m_context; }

private:
    SectionContext m_context;
};
