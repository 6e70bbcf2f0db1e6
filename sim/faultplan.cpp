/*
 * Turns colon-separated fault texts into Fault values and answers, for a request or reply number,
 * which faults of a FaultPlan apply. ParseFault looks the first field up in the kSyntax table.
 * Each entry says at which field index the selector, the main value, an optional second value and
 * a seed sit, and the ranges they are checked against. The plan's queries scan the faults in the
 * order they were added: some take the longest or shortest value among the matches, others the
 * first match.
 */
#include "sim/faultplan.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <limits>

namespace qzm::sim
{

namespace
{

// Example: "7" gives requests 7..7, "3-9" gives 3..9, "%4" gives 4, 8, 12, ... with no upper end;
// an empty text (field left out) or "all" matches every request, and zero, negative or reversed
// numbers fail.
std::optional<RequestSelector> ParseSelector(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("all"))
        return RequestSelector{};
    bool ok = false;
    if (text.startsWith(QLatin1Char('%'))) {
        const qint64 n = text.mid(1).toLongLong(&ok);
        if (!ok || n < 1)
            return std::nullopt;
        return RequestSelector{n, -1, n};
    }
    // A leading dash, as in "-5", leaves an empty first part that fails to parse.
    const int dash = int(text.indexOf(QLatin1Char('-')));
    if (dash < 0) {
        const qint64 n = text.toLongLong(&ok);
        if (!ok || n < 1)
            return std::nullopt;
        return RequestSelector{n, n};
    }
    const qint64 first = text.left(dash).toLongLong(&ok);
    if (!ok || first < 1)
        return std::nullopt;
    const qint64 last = text.mid(dash + 1).toLongLong(&ok);
    if (!ok || last < first)
        return std::nullopt;
    return RequestSelector{first, last};
}

constexpr int kNoLimit = std::numeric_limits<int>::max();

// A number among a fault's fields; field 0: none.
struct NumberField {
    // Counted in the colon-split text where the name is field 0, hence 0 can mean none; min and
    // max bound the value inclusively.
    int field = 0;
    qint64 min = 0;
    qint64 max = 0;
    // An optional field may be missing from the end; fallback is then used as it is, with no range
    // check.
    bool optional = false;
    qint64 fallback = 0;
};

struct FaultSyntax {
    const char *name;
    FaultKind kind;
    int selectorField; // 0: counts replies or time, not requests
    NumberField value;
    NumberField second = {};
    NumberField seed = {};
};

// Fields after the name. late names the request first, so its selector
// cannot be left out by accident.
constexpr FaultSyntax kSyntax[] = {
    {"drop", FaultKind::Drop, 1, {}},
    {"crc", FaultKind::Crc, 1, {}},
    {"unit", FaultKind::Unit, 1, {}},
    {"close", FaultKind::Close, 1, {}},
    {"bytewise", FaultKind::Bytewise, 1, {}},
    {"delay", FaultKind::Delay, 2, {1, 0, kNoLimit}},
    {"exception", FaultKind::Exception, 2, {1, 1, 255}},
    {"late", FaultKind::Late, 1, {2, 0, kNoLimit}},
    {"noise", FaultKind::Noise, 0, {1, 1, kNoLimit}},
    {"chatter", FaultKind::Chatter, 0, {1, 1, kNoLimit}},
    // Every reply late: a slow device.
    {"slow", FaultKind::Delay, 0, {1, 0, kNoLimit}},
    {"dup", FaultKind::Dup, 0, {1, 1, kNoLimit}, {2, 0, 60000, true, 0}},
    {"chaos", FaultKind::Chaos, 0, {2, 0, 1000}, {3, 0, kNoLimit, true, kChaosLateMs}, {1, 0, 0xFFFFFFFFLL}},
};

// The highest field index the fault may use; a text with more parts than that plus one is
// rejected. Example: delay uses fields 1 and 2, so "delay:5:3:1" has four parts and fails.
int LastField(const FaultSyntax &s)
{
    return std::max({s.selectorField, s.value.field, s.second.field, s.seed.field});
}

// The number in `field`, or nothing when it is missing or out of range.
std::optional<qint64> ParseNumber(const QStringList &parts, const NumberField &field)
{
    // Only a missing optional field falls back; an optional field that is present but empty or not
    // a number still fails.
    if (field.optional && parts.size() <= field.field)
        return field.fallback;
    bool ok = false;
    // QStringList::value gives an empty string for a missing index, which does not parse, so a
    // required field that is left out fails here.
    const qint64 n = parts.value(field.field).toLongLong(&ok);
    if (!ok || n < field.min || n > field.max)
        return std::nullopt;
    return n;
}

} // namespace

std::optional<Fault> ParseFault(const QString &text, QString *error)
{
    const auto fail = [&](const char *why) {
        if (error)
            *error = QStringLiteral("%1 in fault \"%2\"").arg(QLatin1String(why), text);
        return std::nullopt;
    };
    // Example: "late:5:200" splits into late, 5 and 200; late reads its selector from field 1 and
    // its value from field 2, so request 5 alone is answered 200 ms late.
    const QStringList parts = text.split(QLatin1Char(':'));
    const auto syntax = std::find_if(std::begin(kSyntax), std::end(kSyntax),
                                     [&](const FaultSyntax &s) { return parts.value(0) == QLatin1String(s.name); });
    if (syntax == std::end(kSyntax)) {
        if (error)
            *error = QStringLiteral("unknown fault \"%1\"").arg(text);
        return std::nullopt;
    }
    Fault fault;
    fault.kind = syntax->kind;
    // Both numbers go through the same range check; a zero field index marks a number this fault
    // does not take, which then keeps its default 0.
    for (const auto &[field, into] : {std::pair{syntax->value, &fault.value}, std::pair{syntax->second, &fault.second}}) {
        if (field.field == 0)
            continue;
        const auto n = ParseNumber(parts, field);
        if (!n)
            return fail("bad value");
        *into = int(*n);
    }
    // The seed is checked as a qint64 up to 0xFFFFFFFF, so the whole unsigned 32-bit range fits
    // before the narrowing.
    if (syntax->seed.field > 0) {
        const auto n = ParseNumber(parts, syntax->seed);
        if (!n)
            return fail("bad seed");
        fault.seed = quint32(*n);
    }
    // Checked after the numbers, so a bad number is reported before surplus fields.
    if (parts.size() > LastField(*syntax) + 1)
        return fail("too many fields");
    // Faults with selector field 0 keep the default selector, which matches every request.
    if (syntax->selectorField > 0) {
        const auto selector = ParseSelector(parts.value(syntax->selectorField));
        if (!selector)
            return fail("bad request number");
        fault.which = *selector;
    }
    return fault;
}

bool FaultPlan::has(FaultKind kind, qint64 request) const
{
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault &f) { return f.kind == kind && f.which.matches(request); });
}

std::optional<int> FaultPlan::longest(FaultKind kind, qint64 request) const
{
    // Stays empty when nothing matches, so a matching fault with value 0 (late:SEL:0) is still
    // told apart from none.
    std::optional<int> ms;
    for (const Fault &f : faults_)
        if (f.kind == kind && f.which.matches(request))
            ms = std::max(ms.value_or(0), f.value);
    return ms;
}

int FaultPlan::delayMs(qint64 request) const
{
    return longest(FaultKind::Delay, request).value_or(0);
}

std::optional<int> FaultPlan::lateMs(qint64 request) const
{
    return longest(FaultKind::Late, request);
}

// Example: noise:3 puts the byte before replies 3, 6, 9, ...; ParseFault keeps the period at 1 or
// more.
bool FaultPlan::noiseBefore(qint64 reply) const
{
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault &f) { return f.kind == FaultKind::Noise && reply % f.value == 0; });
}

int FaultPlan::chatterMs() const
{
    int ms = 0;
    // Parsed chatter intervals are at least 1, so 0 can stand for nothing found yet.
    for (const Fault &f : faults_)
        if (f.kind == FaultKind::Chatter && (ms == 0 || f.value < ms))
            ms = f.value;
    return ms;
}

std::optional<Fault> FaultPlan::dupOf(qint64 reply) const
{
    // With several dup faults, the first one added whose period divides the reply number wins.
    for (const Fault &f : faults_)
        if (f.kind == FaultKind::Dup && reply % f.value == 0)
            return f;
    return std::nullopt;
}

std::optional<Fault> FaultPlan::chaos() const
{
    for (const Fault &f : faults_)
        if (f.kind == FaultKind::Chaos)
            return f;
    return std::nullopt;
}

std::optional<int> FaultPlan::exceptionCode(qint64 request) const
{
    // The first matching exception fault in add order wins, whereas delays take the longest match.
    for (const Fault &f : faults_)
        if (f.kind == FaultKind::Exception && f.which.matches(request))
            return f.value;
    return std::nullopt;
}

} // namespace qzm::sim
