#include "CPPre.h"

CPPre::CPPre(QWidget* host) : CPage(host) {
    setObjectName(QStringLiteral("preferencesPage"));
}
