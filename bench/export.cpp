// qzm-bench export: the profile exports against saving the .pro file itself.
//
// A profile of 38,544 entries (the controller's whole ring) is saved as .pro,
// exported to Excel and to CSV, each several times into a temporary folder;
// the medians and their ratios to the .pro save are printed. Aim: each
// export within 3x of the .pro save.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "profile/profileexport.h"
#include "profile/profilefile.h"

namespace
{

constexpr int kEntries = 38544;
constexpr int kRepeats = 5;
constexpr double kAim = 3.0;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One entry every 15 minutes, a daily swing with noise, now and then a
// sensor message, flags and a multiplier that is not 1.
QList<TProfile> makeProfile(int count, QDateTime &last)
{
    QList<TProfile> profile;
    profile.reserve(count);
    QRandomGenerator rand(1);
    const QDateTime start(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        TProfile e{};
        e.DateTime = DateTimeToProfileDT(start.addSecs(qint64(i) * 900));
        e.Multiplier = i % 7 == 0 ? 25 : 10;
        const double day = std::sin(2 * M_PI * (i % 96) / 96.0);
        std::array<quint16, ProfilePowerCount> powers{};
        for (int k = 0; k < ProfilePowerCount; ++k)
            powers[k] = quint16(1000 + 100 * k + 600 * day + rand.bounded(150));
        SetProfilePowers(e, powers);
        for (int k = 0; k < ProfileHarmonicCount; ++k)
            e.HarmonicDistortion[k] = quint16(40 + 5 * k + 30 * day + rand.bounded(20));
        e.Temperature = i % 500 == 0 ? ProfileTempNoSensor : qint16(20 + 8 * day);
        e.AttachedOutputs = quint16(rand.bounded(4096));
        e.Status = quint16(rand.bounded(16384));
        e.Errors = quint16(rand.bounded(64));
        profile.append(e);
    }
    last = start.addSecs(qint64(count - 1) * 900);
    return profile;
}

struct Figure {
    const char *name;
    double ms = 0;
    qint64 bytes = 0;
};

// Median time of `repeats` writes of one file; false when a write fails.
bool measure(Figure &f, int repeats, const QString &path, const std::function<bool(QString *)> &write)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        QString reason;
        if (!write(&reason)) {
            std::fprintf(stderr, "qzm-bench: %s failed: %s\n", f.name, qPrintable(reason));
            return false;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    f.ms = median(times);
    f.bytes = QFileInfo(path).size();
    return true;
}

} // namespace

int benchExport(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Profile exports against the .pro save."));
    parser.addHelpOption();
    QCommandLineOption entriesOption(QStringLiteral("entries"), QStringLiteral("Entries of the profile."),
                                     QStringLiteral("N"), QString::number(kEntries));
    QCommandLineOption repeatsOption(QStringLiteral("repeats"), QStringLiteral("Runs of each write."),
                                     QStringLiteral("N"), QString::number(kRepeats));
    parser.addOptions({entriesOption, repeatsOption});
    parser.process(app);
    const int entries = std::max(1, parser.value(entriesOption).toInt());
    const int repeats = std::max(1, parser.value(repeatsOption).toInt());

    QDateTime last;
    const QList<TProfile> profile = makeProfile(entries, last);
    QTemporaryDir dir;
    const QString pro = dir.filePath(QStringLiteral("bench.pro"));
    const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
    const QString csv = dir.filePath(QStringLiteral("bench.csv"));

    Figure figures[] = {{".pro save"}, {"Excel export"}, {"CSV export"}};
    const bool ok =
        measure(figures[0], repeats, pro, [&](QString *r) { return SaveProfile(pro, profile, last, r); }) &&
        measure(figures[1], repeats, xlsx, [&](QString *r) { return ExportProfileXlsx(xlsx, profile, r); }) &&
        measure(figures[2], repeats, csv, [&](QString *r) { return ExportProfileCsv(csv, profile, u',', r); });
    if (!ok)
        return 1;

    std::printf("qzm-bench export: %d entries, medians of %d runs\n", entries, repeats);
    std::printf("  %-13s %10s %9s %8s\n", "file", "ms", "MB", "x .pro");
    for (const Figure &f : figures)
        std::printf("  %-13s %10.1f %9.2f %8.2f\n", f.name, f.ms, double(f.bytes) / 1e6, f.ms / figures[0].ms);
    std::printf("aim: each export within %.0fx of the .pro save: Excel %s, CSV %s\n", kAim,
                figures[1].ms <= kAim * figures[0].ms ? "met" : "missed",
                figures[2].ms <= kAim * figures[0].ms ? "met" : "missed");
    return 0;
}
