#pragma once

#include "CPage.h"

// The preferences page, the main window's second page: the action after a run and the log settings.
// For now an empty page.
class CPPre final : public CPage {
    Q_OBJECT
  public:
    explicit CPPre(QWidget* host);
};
