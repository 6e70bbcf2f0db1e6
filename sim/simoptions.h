#pragma once

// Command line of qzm-sim.

#include "sim/faultplan.h"
#include "sim/profilering.h"
#include "sim/simdevice.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qzm::sim
{

inline constexpr int kDefaultPort = 1502;

struct SimOptions {
    bool pty = false;
    QString bind = QStringLiteral("127.0.0.1");
    int port = kDefaultPort;
    int unit = 1;     // the first of `units`
    QList<int> units; // every unit id answered
    QString firmware = QStringLiteral("1.3.0");
    DeviceSettings device;
    ProfileRingParams ring;
    QString dumpProfile;
    QString writeLog;
    FaultPlan faults;
    // Serial line speed on the pseudo-terminal; 0: bytes pass at once.
    int baud = 0;
    char parity = 'E';
    double turnaroundMs = 1.0;
    // A client on another speed gets the garbage its UART reads from the replies.
    bool mismatchGarbage = false;
    bool verbose = false;
    bool help = false;
};

// `arguments` as the program got them, the program name first.
std::optional<SimOptions> ParseSimOptions(const QStringList &arguments, QString *error);

QString SimHelpText();

} // namespace qzm::sim
