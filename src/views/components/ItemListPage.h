#pragma once

#include <QString>

class ActivityIndicator;
class KitLabel;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QAbstractButton;
class QListView;
class QPushButton;
class QStackedWidget;
class QWidget;

// The parts shared by the screens that list one resource's items (a namespace's keys, a bucket's
// objects): a header with back, title, selection count and "Delete Selected", a search bar, and the
// loading / error / list / empty pages. Each screen passes its own texts and names and wires the signals.
namespace ItemListPage {

struct Header {
    QWidget *widget = nullptr;
    QHBoxLayout *row = nullptr; // the screen appends its own buttons
    QPushButton *back = nullptr;
    KitLabel *title = nullptr;
    KitLabel *selectedCount = nullptr;
    QPushButton *deleteSelected = nullptr;
};
Header buildHeader(const QString &objectName, const QString &backToolTip, const QString &title,
                   const QString &titleObjectName);

struct Search {
    QWidget *host = nullptr;
    QLineEdit *field = nullptr;
};
Search buildSearch(const QString &placeholder, const QString &barObjectName, const QString &fieldObjectName);

// Page order in the stack.
enum Page { loadingPage, errorPage, listPage, emptyPage };

struct ContentNames {
    QString content, errorText, list, emptyText, emptySymbol;
};
struct Content {
    QStackedWidget *stack = nullptr;
    KitLabel *errorText = nullptr;
    QAbstractButton *tryAgain = nullptr; // under the error text; the screen loads its list again
    KitLabel *emptyText = nullptr;
    QListView *list = nullptr;
    ActivityIndicator *moreSpinner = nullptr;
};
Content buildContent(const ContentNames &names);

// The error or the empty text, whichever page is shown.
QString messageText(const Content &content);
// Shows "<n> selected" and the bulk delete button only while something is selected.
void showSelectionCount(const Header &header, qsizetype count);
// Whether the list's last row is on screen.
bool isLastRowVisible(const QListView *list, int rowCount);

} // namespace ItemListPage
