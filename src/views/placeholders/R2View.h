#pragma once

#include "views/placeholders/PlaceholderScreen.h"

// Stand-in for the R2 Storage screen until it is built.
class R2View : public PlaceholderScreen
{
public:
    R2View(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr)
        : PlaceholderScreen(QStringLiteral("R2 Storage"), QStringLiteral("shippingbox"), parent), m_context{token, accountId}
    {
    }
    const SectionContext &context() const { return m_context; }

private:
    SectionContext m_context;
};
