// Linked into every test executable: numbers in the programs' formats, as
// their main functions set them, before the test's application object is
// made. A run under a given locale (QZM_TEST_LOCALE) stops at once when that
// locale is not generated here, instead of passing under "C" unnoticed.

#include <QtGlobal>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "modbus/numberlocale.h"

namespace
{

void useProgramNumberFormats()
{
    const char *wanted = std::getenv("QZM_TEST_LOCALE");
    if (wanted && *wanted) {
        const locale_t probe = ::newlocale(LC_ALL_MASK, wanted, locale_t(nullptr));
        if (!probe) {
            std::fprintf(stderr, "The locale %s is not generated on this machine (scripts/deps.sh generates it).\n",
                         wanted);
            std::_Exit(1);
        }
        ::freelocale(probe);
    }
    UseCNumberFormats();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(useProgramNumberFormats)
