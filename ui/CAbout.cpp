/*
 * Makes an empty page that carries only its object name.
 */
#include "CAbout.h"

CAbout::CAbout(QWidget* host) : CPage(host) {
    setObjectName(QStringLiteral("aboutPage"));
}
