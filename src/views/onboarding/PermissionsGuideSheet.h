#pragma once

#include "views/components/ModalSheet.h"

// The token permissions guide as a sheet: title "Required Token Permissions", a close button
// and "Done", both of which close it.
class PermissionsGuideSheet : public ModalSheet
{
    Q_OBJECT
public:
    explicit PermissionsGuideSheet(QWidget *parent = nullptr);

    // Opens a sheet over `parent`'s window that deletes itself when closed.
    static PermissionsGuideSheet *present(QWidget *parent);
};
