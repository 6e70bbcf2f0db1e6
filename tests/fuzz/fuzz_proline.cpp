// One line of a profile file, both ways: any text through LineToProfile and
// StrToProfileDateTime, any entry through ProfileToLine. Whatever parses
// writes out and parses back to the same.
//
// Input: a mode byte, then the text (or the 80 bytes of an entry).

#include "fuzzcheck.h"
#include "profilecheck.h"

#include "profile/profilefile.h"

#include <cstring>

namespace
{

QString textOf(const QByteArray &bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

void lineRoundTrip(const QString &line, bool withMultiplier)
{
    const auto entry = LineToProfile(line, withMultiplier);
    // A line is refused exactly when there is something to say about it.
    FUZZ_CHECK(ProfileLineProblem(line, withMultiplier).isEmpty() == entry.has_value());
    if (!entry)
        return;
    // Powers are divided by the multiplier: 0 is never taken.
    FUZZ_CHECK(entry->Multiplier != 0);
    if (!withMultiplier)
        FUZZ_CHECK(entry->Multiplier == ProfileDefaultMultiplier);
    const QString written = ProfileToLine(*entry);
    const auto back = LineToProfile(written, true);
    FUZZ_CHECK(back.has_value());
    CheckSameEntry(*entry, *back);
    if (entry->Multiplier % 10 == 0)
        FUZZ_CHECK(ProfileToLine(*back) == written);
}

void entryRoundTrip(const QByteArray &bytes)
{
    TProfile entry{};
    std::memcpy(&entry, bytes.constData(), qMin<std::size_t>(sizeof entry, std::size_t(bytes.size())));
    const QString written = ProfileToLine(entry);
    // 39 fields, plain ASCII.
    FUZZ_CHECK(written.count(u';') == 38);
    for (QChar c : written)
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() < 0x7F);
    const auto back = LineToProfile(written, true);
    // The multiplier 0 leaves the powers nothing to be divided by: such a
    // line is refused, and says why.
    if (entry.Multiplier == 0) {
        FUZZ_CHECK(!back.has_value());
        FUZZ_CHECK(!ProfileLineProblem(written, true).isEmpty());
        return;
    }
    FUZZ_CHECK(back.has_value());
    // A stamp that is no date is written as the zero date and reads back as 0.
    TProfile expected = entry;
    if (!IsProfileDTValid(entry.DateTime))
        expected.DateTime = 0;
    CheckSameEntry(expected, *back);
}

void dateRoundTrip(const QString &text)
{
    if (const auto whole = StrToProfileDateTime(QStringView(text))) {
        FUZZ_CHECK(whole->isValid() && whole->time().second() == 0);
        const auto again = StrToProfileDateTime(QStringView(ProfileDateTimeToStr(*whole)));
        FUZZ_CHECK(again && *again == *whole);
    }
    QStringView rest(text);
    const auto part = StrToProfileDateTime(rest, u';');
    if (!part) {
        FUZZ_CHECK(rest.size() == text.size()); // nothing consumed
        return;
    }
    // What was consumed is the date and its separator; alone it reads the same.
    const qsizetype used = text.size() - rest.size();
    FUZZ_CHECK(used > 0 && text.at(used - 1) == u';');
    const auto alone = StrToProfileDateTime(QStringView(text).left(used - 1));
    FUZZ_CHECK(alone && *alone == *part);
}

} // namespace

QZM_FUZZ_TARGET(proline)
{
    qzm::fuzz::Input in(data, size);
    const quint8 mode = in.byte();
    const QByteArray bytes = in.rest();
    switch (mode % 3) {
    case 0:
        lineRoundTrip(textOf(bytes, mode & 0x10), mode & 0x20);
        break;
    case 1:
        entryRoundTrip(bytes);
        break;
    default:
        dateRoundTrip(textOf(bytes, mode & 0x10));
        break;
    }
    return 0;
}
