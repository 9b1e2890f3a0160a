/*
 * Gives the application object the program's name and version.
 */
#include "app/identity.h"

#include <QCoreApplication>

namespace app {

void setApplicationIdentity() {
    QCoreApplication::setApplicationName("TOVIRAK");
    QCoreApplication::setApplicationVersion("2.02");
}

}  // namespace app
