// Loading a profile file (*.pro) of any content: the whole file or nothing
// (one entry for every line after the header that is not blank, or a refusal
// that names a line of the file and leaves the list alone), and what was
// loaded, saved and loaded again is the same list.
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
    QString message;
    const qsizetype lines = file.count('\n') + 1;
    if (!LoadProfile(path, profile, last, withMultiplier, &message)) {
        FUZZ_CHECK(profile.size() == 1 && profile.first().Status == 0xBEEF);
        FUZZ_CHECK(last == kUntouched && withMultiplier);
        const TProfileLoadProblem problem = [&] {
            TProfileLoadProblem p;
            ReadProfileFile(path, &p);
            return p;
        }();
        FUZZ_CHECK(problem.line >= 1 && problem.line <= lines + 1 && !problem.reason.isEmpty());
        FUZZ_CHECK(message == ProfileLoadMessage(problem));
        return 0;
    }
    // The first two lines are no entries.
    FUZZ_CHECK(profile.size() <= qMax<qsizetype>(0, lines - 2));
    FUZZ_CHECK(last.isValid());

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
