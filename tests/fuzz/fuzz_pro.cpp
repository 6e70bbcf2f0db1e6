// Loading a profile file (*.pro) of any content: never more entries than
// lines, and what was loaded, saved and loaded again is the same list.
//
// Input: the file.

#include "fuzzcheck.h"
#include "profilecheck.h"

#include "profile/profilefile.h"

#include <QFile>

namespace
{

const QDateTime kUntouched(QDate(2001, 2, 3), QTime(4, 5), Qt::UTC);

TProfile sentinel()
{
    TProfile e{};
    e.Status = 0xBEEF;
    return e;
}

} // namespace

QZM_FUZZ_TARGET(pro)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = qzm::fuzz::ScratchDir() + "/in.pro";
    const QString saved = qzm::fuzz::ScratchDir() + "/out.pro";
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size());
    }

    QList<TProfile> profile{sentinel()};
    QDateTime last = kUntouched;
    bool withMultiplier = true;
    FUZZ_CHECK(LoadProfile(path, profile, last, withMultiplier));
    // The first two lines are no entries.
    FUZZ_CHECK(profile.size() <= qMax<qsizetype>(0, file.count('\n') + 1 - 2));
    FUZZ_CHECK(last.isValid());
    if (profile.isEmpty() && file.isEmpty())
        FUZZ_CHECK(last == kUntouched && !withMultiplier);

    QString error;
    FUZZ_CHECK(SaveProfile(saved, profile, last, &error));
    QList<TProfile> again{sentinel()};
    QDateTime lastAgain;
    bool withMultiplierAgain = false;
    FUZZ_CHECK(LoadProfile(saved, again, lastAgain, withMultiplierAgain));
    FUZZ_CHECK(withMultiplierAgain);
    FUZZ_CHECK(lastAgain == last);
    FUZZ_CHECK(again.size() == profile.size());
    for (qsizetype i = 0; i < profile.size(); ++i)
        CheckSameEntry(profile[i], again[i]);
    return 0;
}
