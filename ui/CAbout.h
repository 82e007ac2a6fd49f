#pragma once

#include "CPage.h"

// The help and about page, the main window's third page. For now an empty page.
class CAbout final : public CPage {
    Q_OBJECT
  public:
    explicit CAbout(QWidget* host);
};
