#include "sim/faultplan.h"

#include <QStringList>

#include <algorithm>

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

} // namespace

std::optional<Fault> ParseFault(const QString &text, QString *error)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    const QString name = parts.value(0);
    Fault fault;
    int selectorPart = 1;
    if (name == QLatin1String("drop"))
        fault.kind = FaultKind::Drop;
    else if (name == QLatin1String("crc"))
        fault.kind = FaultKind::Crc;
    else if (name == QLatin1String("unit"))
        fault.kind = FaultKind::Unit;
    else if (name == QLatin1String("close"))
        fault.kind = FaultKind::Close;
    else if (name == QLatin1String("bytewise"))
        fault.kind = FaultKind::Bytewise;
    else if (name == QLatin1String("delay") || name == QLatin1String("exception")) {
        fault.kind = name == QLatin1String("delay") ? FaultKind::Delay : FaultKind::Exception;
        bool ok = false;
        fault.value = parts.value(1).toInt(&ok);
        const bool valid = fault.kind == FaultKind::Delay ? fault.value >= 0 : fault.value >= 1 && fault.value <= 255;
        if (!ok || !valid) {
            if (error)
                *error = QStringLiteral("bad value in fault \"%1\"").arg(text);
            return std::nullopt;
        }
        selectorPart = 2;
    } else {
        if (error)
            *error = QStringLiteral("unknown fault \"%1\"").arg(text);
        return std::nullopt;
    }
    if (parts.size() > selectorPart + 1) {
        if (error)
            *error = QStringLiteral("too many fields in fault \"%1\"").arg(text);
        return std::nullopt;
    }
    const auto selector = ParseSelector(parts.value(selectorPart));
    if (!selector) {
        if (error)
            *error = QStringLiteral("bad request number in fault \"%1\"").arg(text);
        return std::nullopt;
    }
    fault.which = *selector;
    return fault;
}

bool FaultPlan::has(FaultKind kind, qint64 request) const
{
    return std::any_of(faults_.begin(), faults_.end(),
                       [&](const Fault &f) { return f.kind == kind && f.which.matches(request); });
}

int FaultPlan::delayMs(qint64 request) const
{
    int ms = 0;
    for (const Fault &f : faults_)
        if (f.kind == FaultKind::Delay && f.which.matches(request))
            ms = std::max(ms, f.value);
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
