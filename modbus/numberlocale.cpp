#include "modbus/numberlocale.h"

#include <QCoreApplication>
#include <QLocale>

#include <clocale>

namespace
{

void restoreCNumeric()
{
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace

void UseCNumberFormats()
{
    QLocale::setDefault(QLocale::c());
    restoreCNumeric();
    // Runs again in the constructor of every later application object,
    // after it has taken the locale from the environment.
    static const bool registered = [] {
        qAddPreRoutine(restoreCNumeric);
        return true;
    }();
    Q_UNUSED(registered);
}
