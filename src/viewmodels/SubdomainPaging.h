#pragma once

#include "viewmodels/SubDomainsViewModel.h"

#include <QList>
#include <QString>

// The Sub Domain screen's search, client paging and the rules that keep its page valid.
struct SubdomainPaging
{
    static constexpr int perPageChoices[] = {10, 25, 50, 100};

    QString searchText;
    int perPage = 10;
    int currentPage = 1;

    // Trimmed and lower-cased, the text must occur in the record's name, the zone's name or the target.
    static QList<SubdomainEntry> filter(const QList<SubdomainEntry> &entries, const QString &searchText);
    // Rounded up; no entries, no pages.
    static int pageCount(int filteredCount, int perPage);
    static QList<SubdomainEntry> slice(const QList<SubdomainEntry> &filtered, int currentPage, int perPage);
    // "Showing <n> of <m> subdomains", "Page <p> of <t>", "Showing <a>-<b> of <c>".
    static QString toolbarText(int shown, int filtered);
    static QString pageText(int currentPage, int pageCount);
    static QString rangeText(int currentPage, int perPage, int filtered);

    // Each change that moves the page; `entriesChanged` compares ids only.
    void setSearchText(const QString &text);
    void setPerPage(int value);
    void entriesReplaced(const QList<SubdomainEntry> &before, const QList<SubdomainEntry> &after);
    void pageCountChanged(int before, int after);
};
