/*
 * Turns the program's argument list into SimOptions, or into an error message and std::nullopt.
 * ParseSimOptions walks the arguments once, taking bare flags and options whose value comes either
 * as "--name=value" or as the next argument, and range-checks each value with ToInt or with the
 * firmware, time and fault parsers. A repeated option overwrites the earlier one, except --fault,
 * which adds to the list. Only after the loop, when every option is known whatever its order, does
 * it reject combinations that need another option and derive the device and ring settings that
 * depend on several options. SimHelpText gives the usage text that documents these options.
 */
#include "sim/simoptions.h"

namespace qzm::sim
{

namespace
{

// Parses as long long before the range check, so text beyond int range is refused instead of
// wrapping. For example, "70000" with max 65535 gives nullopt, not a truncated int. Both bounds
// are inclusive, and text the base cannot read fails.
std::optional<int> ToInt(const QString &text, int min, int max, int base = 10)
{
    bool ok = false;
    const long long v = text.toLongLong(&ok, base);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return int(v);
}

} // namespace

std::optional<SimOptions> ParseSimOptions(const QStringList &arguments, QString *error)
{
    SimOptions o;
    // These three flags record whether the option was given at all. Their stored values alone
    // cannot tell that, and the check after the loop needs it to demand --baud.
    bool parityGiven = false;
    bool turnaroundGiven = false;
    bool mismatchGiven = false;
    // Stores the message only when the caller passed a place for it, and returns std::nullopt. A
    // call site can then end with "return fail(...)", which converts to an empty
    // optional<SimOptions>.
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // Starts at 1, so the first entry of the list is never read as an option.
    for (int i = 1; i < arguments.size(); ++i) {
        QString name = arguments[i];
        QString value;
        bool inlineValue = false;
        // Only "--" options are split at '=', at the first one. For example, "--port=0" gives the
        // name "--port" and the value "0". A short option such as "-h=1" is not split and is later
        // refused as unknown.
        if (const int eq = int(name.indexOf(QLatin1Char('='))); name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        // A bare flag matches only without an inline value. "--pty=1" is therefore not read as
        // --pty, and since --pty is not in the list of value options, it fails as unknown.
        const auto flag = [&](const char *n) { return name == QLatin1String(n) && !inlineValue; };
        if (flag("--help") || flag("-h")) {
            o.help = true;
            continue;
        }
        if (flag("--pty")) {
            o.pty = true;
            continue;
        }
        if (flag("--verbose")) {
            o.verbose = true;
            continue;
        }
        // These are the only names that take a value; any other name not matched above is an
        // error. The list is static, so it is built once for all calls.
        static const QStringList withValue{QStringLiteral("--port"),          QStringLiteral("--bind"),
                                           QStringLiteral("--unit"),          QStringLiteral("--fw"),
                                           QStringLiteral("--unlock-value"),  QStringLiteral("--confirm-value"),
                                           QStringLiteral("--autoconfig-ms"), QStringLiteral("--lock-timeout-ms"),
                                           QStringLiteral("--ring"),          QStringLiteral("--filled"),
                                           QStringLiteral("--last"),          QStringLiteral("--period-min"),
                                           QStringLiteral("--start"),         QStringLiteral("--dump-profile"),
                                           QStringLiteral("--fault"),         QStringLiteral("--write-log"),
                                           QStringLiteral("--baud"),          QStringLiteral("--parity"),
                                           QStringLiteral("--turnaround"),    QStringLiteral("--mismatch")};
        if (!withValue.contains(name))
            return fail(QStringLiteral("unknown option \"%1\" (see --help)").arg(arguments[i]));
        // The value comes from the next argument whatever it looks like, so "--bind --pty" sets
        // bind to "--pty". Advancing i keeps that argument from being read again as an option.
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("option %1 needs a value").arg(name));
            value = arguments[++i];
        }
        const auto bad = [&] { return fail(QStringLiteral("bad value \"%1\" for %2").arg(value, name)); };
        if (name == QLatin1String("--port")) {
            const auto v = ToInt(value, 0, 65535);
            if (!v)
                return bad();
            o.port = *v;
        } else if (name == QLatin1String("--bind")) {
            o.bind = value;
        } else if (name == QLatin1String("--unit")) {
            // A new --unit replaces the earlier list. Each comma-separated part must be an id from
            // 1 to 247 that is not already taken, so "1,2,1" fails at the third part. Splitting
            // always yields at least one part and each part must pass, so the list is not empty
            // when first() is read.
            o.units.clear();
            for (const QString &part : value.split(QLatin1Char(','))) {
                const auto v = ToInt(part, 1, 247);
                if (!v || o.units.contains(*v))
                    return bad();
                o.units << *v;
            }
            o.unit = o.units.first();
        } else if (name == QLatin1String("--fw")) {
            // The version is only validated here and kept as text. Its register form is computed
            // after the loop from o.firmware, so the default text is converted there as well.
            if (ParseFirmwareVersion(value) == 0)
                return bad();
            o.firmware = value;
        } else if (name == QLatin1String("--unlock-value") || name == QLatin1String("--confirm-value")) {
            // An "0x" or "0X" prefix is dropped and the rest is read in base 16, so "0x5AA5" and
            // "23205" give the same key. The result goes to whichever of the two fields the option
            // name selects.
            const bool hex = value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
            const auto v = ToInt(hex ? value.mid(2) : value, 0, 0xFFFF, hex ? 16 : 10);
            if (!v)
                return bad();
            (name == QLatin1String("--unlock-value") ? o.device.unlockValue : o.device.confirmValue) =
                std::uint16_t(*v);
        } else if (name == QLatin1String("--autoconfig-ms")) {
            // At least 1 ms and at most an hour per output, 3600000 ms.
            const auto v = ToInt(value, 1, 3600000);
            if (!v)
                return bad();
            o.device.autoconfigMs = *v;
        } else if (name == QLatin1String("--lock-timeout-ms")) {
            // 0 is allowed and means the guard never closes on time. The upper limit is a day,
            // 86400000 ms.
            const auto v = ToInt(value, 0, 86400000);
            if (!v)
                return bad();
            o.device.lockTimeoutMs = *v;
        } else if (name == QLatin1String("--ring")) {
            // The slot count must be at least 1. Below, filled may be 0, and last must be a valid
            // slot index, so it is at most kProfileMaxSlots - 1.
            const auto v = ToInt(value, 1, kProfileMaxSlots);
            if (!v)
                return bad();
            o.ring.slotCount = *v;
        } else if (name == QLatin1String("--filled")) {
            const auto v = ToInt(value, 0, kProfileMaxSlots);
            if (!v)
                return bad();
            o.ring.filled = *v;
        } else if (name == QLatin1String("--last")) {
            const auto v = ToInt(value, 0, kProfileMaxSlots - 1);
            if (!v)
                return bad();
            o.ring.last = *v;
        } else if (name == QLatin1String("--period-min")) {
            // One minute up to 31 days, which is 31 * 24 * 60 = 44640 minutes.
            const auto v = ToInt(value, 1, 31 * 24 * 60);
            if (!v)
                return bad();
            o.ring.periodMin = *v;
        } else if (name == QLatin1String("--start")) {
            // A start time is accepted only when ParseDeviceTime gives a valid QDateTime.
            o.ring.start = ParseDeviceTime(value);
            if (!o.ring.start.isValid())
                return bad();
        } else if (name == QLatin1String("--dump-profile")) {
            o.dumpProfile = value;
        } else if (name == QLatin1String("--write-log")) {
            o.writeLog = value;
        } else if (name == QLatin1String("--baud")) {
            // Because any accepted speed is at least 50, the checks after the loop can read a
            // non-zero baud as "--baud given".
            const auto v = ToInt(value, 50, 4000000);
            if (!v)
                return bad();
            o.baud = *v;
        } else if (name == QLatin1String("--parity")) {
            // The letter is upper-cased first, so "e" works. The value must be exactly one of E,
            // O, N, M or S, and it is kept as a Latin-1 char, for example 'E'.
            const QString p = value.toUpper();
            if (p.size() != 1 || !QStringLiteral("EONMS").contains(p))
                return bad();
            o.parity = p[0].toLatin1();
            parityGiven = true;
        } else if (name == QLatin1String("--mismatch")) {
            // The match is exact and case-sensitive. Only "garbage" turns the flag on, while
            // "silent" turns it off.
            if (value != QLatin1String("silent") && value != QLatin1String("garbage"))
                return bad();
            o.mismatchGarbage = value == QLatin1String("garbage");
            mismatchGiven = true;
        } else if (name == QLatin1String("--turnaround")) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            // !(v >= 0) refuses NaN as well as negatives, because NaN fails every comparison. The
            // v > 60000 test refuses infinity and anything above a minute. Fractions such as 0.5
            // pass.
            if (!ok || !(v >= 0) || v > 60000)
                return bad();
            o.turnaroundMs = v;
            turnaroundGiven = true;
        } else if (name == QLatin1String("--fault")) {
            // ParseFault supplies its own message, which is passed on unchanged instead of the
            // generic bad() text.
            QString why;
            const auto fault = ParseFault(value, &why);
            if (!fault)
                return fail(why);
            o.faults.add(*fault);
        }
    }
    // A TCP stream has no idle line to fill.
    if (!o.pty && o.faults.chatterMs() > 0)
        return fail(QStringLiteral("the chatter fault needs --pty"));
    // These checks run after the loop, so the order of options does not matter: "--baud 9600
    // --pty" and "--pty --baud 9600" both pass.
    if (o.baud > 0 && !o.pty)
        return fail(QStringLiteral("--baud needs --pty"));
    // Parity, turnaround and mismatch describe the simulated serial line, so they are refused
    // unless a speed was given.
    if (o.baud == 0 && (parityGiven || turnaroundGiven || mismatchGiven))
        return fail(QStringLiteral("--parity, --turnaround and --mismatch need --baud"));
    // Without --unit, the list holds just o.unit, so code that walks the list of units always
    // finds at least one.
    if (o.units.isEmpty())
        o.units << o.unit;
    // o.firmware is either the validated --fw text or the default, and it is converted here. The
    // device address starts as the first unit id. The number of registers in a profile record is
    // chosen from the firmware version.
    o.device.firmware = ParseFirmwareVersion(o.firmware);
    o.device.modbusAddr = o.unit;
    o.ring.recordRegs = ProfileRecordRegsFor(o.device.firmware);
    return o;
}

// The text is a raw string literal, so quotes inside it need no escaping, but it must never
// contain a closing parenthesis directly followed by a double quote, which would end it. Its
// defaults and ranges, such as unit 1..247, baud 50..4000000 and period minutes, repeat the checks
// above and have to be kept in step with them by hand.
QString SimHelpText()
{
    return QStringLiteral(R"(Usage: qzm-sim [options]

Simulates the compensation controller for QZM konfigurator: Modbus RTU frames
(unit id, PDU, CRC-16 low byte first, no Modbus TCP header) over plain TCP, or
over a pseudo-terminal. One client at a time; a second TCP client waits until
the first disconnects.

First line on standard output (flushed at once):
  LISTEN <address>:<port>   TCP mode (the real port, also with --port 0)
  PTY <device path>         with --pty

Link:
  --port N            TCP port, default 1502; 0 picks a free port
  --bind ADDRESS      address to listen on, default 127.0.0.1
  --pty               open a pseudo-terminal (raw mode) instead of TCP
  --unit N[,N...]     unit ids answered, 1..247, default 1; other unit ids are
                      ignored. Several ids make a bus of as many controllers,
                      each with its own registers; the first has the serial
                      number 021-1234567, each next one the number after it
                      (register 14 starts with the unit's id; writing it does
                      not change the unit id answered)
  --baud N            with --pty: behave like a device on a serial line at N
                      b/s (50..4000000). A request counts as received only
                      when its bytes would have crossed the line (start bit,
                      8 data bits, the parity bit unless N, one stop bit per
                      byte); the reply starts after the turnaround and its
                      bytes are written no faster than the line carries them,
                      in chunks of about 1 ms of line time (one byte at a
                      time where a byte takes longer: below 11000 b/s, or
                      10000 with parity N), each written when its last
                      byte's stop bit has passed. Without --baud bytes pass
                      at once.
  --parity E|O|N|M|S  with --baud: parity (even, odd, none, mark, space),
                      default E (11 bits a byte; N: 10)
                      With --baud the device hears a client only on its own
                      line: before each request it reads the speed, parity
                      and data bits the client set on the pseudo-terminal
                      (a pty drops the parity-enable flag: the client's
                      input parity check, INPCK, stands for it).
                      Another parity: the request is not heard (no reply).
                      Another speed: see --mismatch. The line starts set to
                      the device's own, for clients that set nothing.
  --mismatch silent|garbage
                      with --baud, a client on another speed: silent (the
                      default: the device's UART reads garbage, no reply),
                      or garbage: requests for our units are answered, and
                      the reply reaches the client as its UART reads bytes
                      sent at the device's speed (zeros and nonsense)
  --turnaround MS     with --baud: from the end of a request to the start of
                      its reply, default 1 ms (fractions allowed, e.g. 0.5)
  --verbose           print every frame received and sent on standard error

Device:
  --fw X.Y.Z          firmware version, default 1.3.0 (1.0.0, 1.1.0, 1.2.0,
                      1.3.0 are the versions in use); profile records have 40
                      registers with 1.3.0, 39 otherwise
  --unlock-value V    write-unlock key for holding register 1, default 0x5AA5
  --confirm-value V   command confirmation value, default 0xA55A
                      (V decimal or 0x-prefixed hexadecimal)
  --autoconfig-ms N   time the auto-configuration spends per output, default 300
  --lock-timeout-ms N the write guard closes after N ms without any request,
                      default 10000; 0 never

Profile ring (Read File Record, function 20; slot n = file n/10000+1, record
n%10000; empty slots read all 0xFFFF):
  --ring N            slots, 1..38544, default 1000 (HighestProfileAddr = N-1)
  --filled N          slots holding entries, default N = the whole ring
  --last N            LastProfileAddr, the newest entry's slot; default
                      filled-1 (0 when empty). The entries occupy the `filled`
                      slots ending at `last`, going backwards with wrap-around.
  --period-min N      minutes between entries, default 15
  --start TIME        time of the oldest entry, "YYYY-MM-DD hh:mm" or
                      "YYYY-MM-DDThh:mm"; default: the newest entry lies at the
                      device clock's current period
  --dump-profile FILE write the ring's entries to FILE before serving: a
                      comment line "# slots=.. filled=.. last=.. period=..
                      start=YYYY-MM-DDThh:mm record=..", then one line per entry,
                      oldest first: the slot, then the record's registers in
                      decimal, as served

Logging:
  --write-log FILE    one line per write request received, flushed at once:
                      function code (two digits at least), 1-based address,
                      the values in decimal, e.g. "06 1 23205",
                      "16 4 150 50 400", "05 3 1" (coil on 1, off 0),
                      "15 1 1 0 1", "102 5 7". A write answered with an
                      exception gets " EXCEPTION <code>" appended. Requests
                      lost to the drop or close fault are not logged.

Faults (--fault may be given several times). Requests are numbered from 1 over
the whole run, across connections: every complete request with a valid CRC
for our unit id, whether answered or not. SEL is N, N-M, %N (every Nth:
the Nth, 2Nth, ...) or "all" (the default when left out):
  drop[:SEL]          ignore the request: not executed, no reply
  close[:SEL]         not executed, no reply; TCP: the connection is closed;
                      pty: input is ignored for 1 s
  crc[:SEL]           executed; the reply's CRC is corrupted
  unit[:SEL]          executed; the reply carries another unit id (valid CRC)
  exception:CODE[:SEL]  not executed; answered with exception CODE (1..255)
  delay:MS[:SEL]      executed at once; the reply leaves MS ms after the
                      request arrived (replies keep their order); with --baud
                      MS counts from the end of the request's line time and
                      replaces the turnaround when longer
  bytewise[:SEL]      the reply is written one byte at a time, 1 ms apart
  late:SEL:MS         executed at once; the reply leaves MS ms after the
                      request arrived, on its own: replies to later requests
                      do not wait for it (SEL comes first and is required)
  noise:N             every Nth reply sent (the Nth, 2Nth, ... over the whole
                      run) is preceded by one 0x00 byte in the same write
  chatter:MS          --pty only (refused with TCP): one 0xFF byte every MS ms
                      while no reply is being written, also while one waits
  slow:MS             every reply leaves MS ms after its request arrived (a
                      slow device; the same as delay:MS:all)
  dup:N[:MS]          every Nth reply made (the Nth, 2Nth, ...) is sent twice:
                      in one write, or with MS > 0 the copy MS ms after the
                      first, holding no later reply back
  chaos:SEED:PM[:MS]  PM replies in a thousand (0..1000), chosen by a
                      generator seeded with SEED (0..4294967295; the same seed
                      spoils the same replies), get one of: dropped; one bit
                      flipped; 1 to 16 random bytes in front; the same reply
                      from unit id (unit mod 247 + 1), valid CRC, in front;
                      sent twice (at once or up to 5 ms apart); split in two
                      with a pause of 1 to 20 ms; sent after the time-out, MS
                      ms after the request arrived (default 3500, just past
                      the program's default time-out of 3000 ms)
A reply still waiting when the TCP client goes, the close fault hits or the
device restarts is dropped.
Examples: --fault drop:2   --fault crc:1-3   --fault crc:%9   --fault drop:all
          --fault exception:4:5   --fault delay:500   --fault late:2:800
          --fault noise:3   --pty --fault chatter:20   --fault slow:320
          --fault dup:5:3   --fault chaos:7:10:400

Behaviour in short: writes need the unlock key first (exception 4 otherwise);
registers 21 (0 or the confirmation value), 22 and 23 (the confirmation value)
answer exception 3 to other values; a register outside the map answers
exception 2; register 23 := confirmation answers, then drops the link.
SIGINT/SIGTERM end the simulator cleanly.
)");
}

} // namespace qzm::sim
