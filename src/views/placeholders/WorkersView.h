/*
 * A fixed title and symbol on an otherwise plain screen, which also stores the token and account
 * it was opened with so that context() can return them.
 */
#pragma once

#include "views/placeholders/PlaceholderScreen.h"

// Stand-in for the Workers screen until it is built.
class WorkersView : public PlaceholderScreen
{
public:
    WorkersView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr)
        : PlaceholderScreen(QStringLiteral("Workers"), QStringLiteral("bolt.fill"), parent), m_context{token, accountId}
    {
    }
    const SectionContext &context() const { return m_context; }

private:
    SectionContext m_context;
};
