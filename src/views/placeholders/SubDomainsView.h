#pragma once

#include "views/placeholders/PlaceholderScreen.h"

// Stand-in for the Sub Domain screen until it is built.
class SubDomainsView : public PlaceholderScreen
{
public:
    SubDomainsView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr)
        : PlaceholderScreen(QStringLiteral("Sub Domain"), QStringLiteral("link"), parent), m_context{token, accountId}
    {
    }
    const SectionContext &context() const { return m_context; }

private:
    SectionContext m_context;
};
