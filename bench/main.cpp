// qzm-bench: benchmarks of QZM konfigurator, one sub-command each.
//
// To add one: write bench/<name>.cpp with an `int bench<Name>(int argc, char **argv)`
// (argv[0] is the sub-command's name; it makes its own application object),
// declare it below and add a row to kCommands.
#include <cstdio>
#include <cstring>

#include "modbus/numberlocale.h"

int benchEngine(int argc, char **argv);
int benchSoak(int argc, char **argv);
int benchChart(int argc, char **argv);
int benchProfile(int argc, char **argv);
int benchExport(int argc, char **argv);
int benchLine(int argc, char **argv);
int benchScan(int argc, char **argv);
int benchChaos(int argc, char **argv);

namespace
{

struct SubCommand {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

const SubCommand kCommands[] = {
    {"engine", benchEngine, "round trips per second of the Modbus engine against a plain blocking socket"},
    {"soak", benchSoak, "the online cycle for 100,000 cycles: cycles per second and resident memory"},
    {"chart", benchChart, "profile chart window: opening, scroll step and box clicks for two profile sizes"},
    {"profile", benchProfile, "profile download through the sequencer, .pro save and load, table window"},
    {"export", benchExport, "profile of 38,544 entries to Excel and CSV against the .pro save"},
    {"line", benchLine, "profile download over a pseudo-terminal at serial line speeds against the physical time"},
    {"scan", benchScan, "bus scan of 247 addresses against the physical time; time to find a factory controller"},
    {"chaos", benchChaos, "profile download on a line that spoils 0, 10 and 50 replies in a thousand: right runs, wrong data"},
};

void usage(FILE *out)
{
    std::fprintf(out, "Usage: qzm-bench <command> [options]   (qzm-bench <command> --help for its options)\n\n");
    for (const SubCommand &command : kCommands)
        std::fprintf(out, "  %-10s %s\n", command.name, command.summary);
}

} // namespace

int main(int argc, char **argv)
{
    // Before the sub-commands make their application objects: it holds for
    // them too, so the figures print with '.'.
    UseCNumberFormats();
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const SubCommand &command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "qzm-bench: unknown command \"%s\"\n\n", argv[1]);
    usage(stderr);
    return 2;
}
