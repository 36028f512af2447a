/*
 * Shows a fixed title and symbol, and keeps the token and account it was given, absent values
 * included, for callers to read back through context().
 */
#pragma once

#include "views/placeholders/PlaceholderScreen.h"

// Stand-in for the Pages screen until it is built.
class PagesView : public PlaceholderScreen
{
public:
    PagesView(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent = nullptr)
        : PlaceholderScreen(QStringLiteral("Pages"), QStringLiteral("doc.text.image"), parent), m_context{token, accountId}
    {
    }
    const SectionContext &context() const { return m_context; }

private:
    SectionContext m_context;
};
