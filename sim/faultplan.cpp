#include "sim/faultplan.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <limits>

namespace qzm::sim
{

namespace
{

std::optional<RequestSelector> ParseSelector(const QString &text)
{
    if (text.isEmpty() || text == QLatin1String("all"))
        return RequestSelector{};
    bool ok = false;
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

struct FaultSyntax {
    const char *name;
    FaultKind kind;
    int valueField;    // 0: takes no value
    int selectorField; // 0: counts replies or time, not requests
    int minValue = 0;
    int maxValue = 0;
};

constexpr int kNoLimit = std::numeric_limits<int>::max();

// Fields after the name. late names the request first, so its selector
// cannot be left out by accident.
constexpr FaultSyntax kSyntax[] = {
    {"drop", FaultKind::Drop, 0, 1},
    {"crc", FaultKind::Crc, 0, 1},
    {"unit", FaultKind::Unit, 0, 1},
    {"close", FaultKind::Close, 0, 1},
    {"bytewise", FaultKind::Bytewise, 0, 1},
    {"delay", FaultKind::Delay, 1, 2, 0, kNoLimit},
    {"exception", FaultKind::Exception, 1, 2, 1, 255},
    {"late", FaultKind::Late, 2, 1, 0, kNoLimit},
    {"noise", FaultKind::Noise, 1, 0, 1, kNoLimit},
    {"chatter", FaultKind::Chatter, 1, 0, 1, kNoLimit},
};

} // namespace

std::optional<Fault> ParseFault(const QString &text, QString *error)
{
    const auto fail = [&](const char *why) {
        if (error)
            *error = QStringLiteral("%1 in fault \"%2\"").arg(QLatin1String(why), text);
        return std::nullopt;
    };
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
    if (syntax->valueField > 0) {
        bool ok = false;
        fault.value = parts.value(syntax->valueField).toInt(&ok);
        if (!ok || fault.value < syntax->minValue || fault.value > syntax->maxValue)
            return fail("bad value");
    }
    if (parts.size() > std::max(syntax->valueField, syntax->selectorField) + 1)
        return fail("too many fields");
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

bool FaultPlan::noiseBefore(qint64 reply) const
{
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault &f) { return f.kind == FaultKind::Noise && reply % f.value == 0; });
}

int FaultPlan::chatterMs() const
{
    int ms = 0;
    for (const Fault &f : faults_)
        if (f.kind == FaultKind::Chatter && (ms == 0 || f.value < ms))
            ms = f.value;
    return ms;
}

std::optional<int> FaultPlan::exceptionCode(qint64 request) const
{
    for (const Fault &f : faults_)
        if (f.kind == FaultKind::Exception && f.which.matches(request))
            return f.value;
    return std::nullopt;
}

} // namespace qzm::sim
