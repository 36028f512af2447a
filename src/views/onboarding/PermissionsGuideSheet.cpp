#include "views/onboarding/PermissionsGuideSheet.h"

#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterDoneButton.h"
#include "views/onboarding/TokenPermissionsGuideView.h"

PermissionsGuideSheet::PermissionsGuideSheet(QWidget *parent) : ModalSheet(parent)
{
    auto *footer = new ModalFooterDoneButton(QStringLiteral("Done"), QColor(), [this] { accept(); });
    setContainer(new ModalContainer(QStringLiteral("Required Token Permissions"), [this] { reject(); },
                                    new TokenPermissionsGuideView, footer));
}

PermissionsGuideSheet *PermissionsGuideSheet::present(QWidget *parent)
{
    auto *sheet = new PermissionsGuideSheet(parent ? parent->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}
