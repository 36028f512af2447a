#pragma once

#include "views/placeholders/PlaceholderScreen.h"

// Stand-in for the Workers KV screen until it is built.
class KVView : public PlaceholderScreen
{
public:
    KVView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr)
        : PlaceholderScreen(QStringLiteral("Workers KV"), QStringLiteral("cylinder.split.1x2"), parent), m_context{token, accountId}
    {
    }
    const SectionContext &context() const { return m_context; }

private:
    SectionContext m_context;
};
