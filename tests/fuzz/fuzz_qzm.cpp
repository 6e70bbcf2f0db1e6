// Loading a configuration file (*.qzm) of any length and content: only a
// file of 238 bytes with flags of 0 or 1, or of 214 bytes, loads, and takes
// the record (and the flags) exactly as the file holds them; anything else is
// refused with a reason and changes nothing. What is loaded saves to 238
// bytes that load back to the same record.
//
// Input: one byte that fills the record before loading, then the file.

#include "fuzzcheck.h"

#include "device/configfile.h"

#include <QFile>

#include <cstring>

namespace
{

void prefill(TConfig &cfg, TOutputStates &states, quint8 seed)
{
    auto *bytes = reinterpret_cast<unsigned char *>(&cfg);
    for (std::size_t i = 0; i < sizeof cfg; ++i)
        bytes[i] = static_cast<unsigned char>(seed + 31 * i);
    for (int i = 0; i < OutputCount; ++i)
        states[i] = {bool((seed >> (i % 8)) & 1), bool((seed >> ((i + 3) % 8)) & 1)};
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool sameConfig(const TConfig &a, const TConfig &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

QZM_FUZZ_TARGET(qzm)
{
    qzm::fuzz::Input in(data, size);
    const quint8 seed = in.byte();
    const QByteArray file = in.rest();
    const qsizetype n = file.size();
    const QString path = qzm::fuzz::ScratchDir() + "/in.qzm";
    const QString saved = qzm::fuzz::ScratchDir() + "/out.qzm";
    FUZZ_CHECK(writeBytes(path, file));

    TConfig cfg;
    TOutputStates states;
    prefill(cfg, states, seed);
    const QByteArray before = ConfigToFileBytes(cfg);
    const TOutputStates statesBefore = states;
    bool flagsOk = true;
    for (qsizetype i = ConfigImageSize; i < n; ++i)
        flagsOk = flagsOk && (file[i] == 0 || file[i] == 1);
    const bool accepted = n == ConfigImageSize || (n == ConfigFileSize && flagsOk);
    QString error;
    FUZZ_CHECK(LoadConfigFile(path, cfg, states, &error) == accepted);
    if (!accepted) {
        FUZZ_CHECK(!error.isEmpty() && ConfigToFileBytes(cfg) == before && states == statesBefore);
        return 0;
    }

    // The file's bytes replace the record's; a file without flags keeps them.
    FUZZ_CHECK(ConfigToFileBytes(cfg) == file.left(ConfigImageSize));
    for (int i = 0; i < OutputStatesImageSize; ++i) {
        const TOutputState &s = states[i / 2];
        const bool flag = i % 2 == 0 ? s.ChangeState : s.State;
        const TOutputState &old = statesBefore[i / 2];
        const bool oldFlag = i % 2 == 0 ? old.ChangeState : old.State;
        FUZZ_CHECK(flag == (n == ConfigFileSize ? file[ConfigImageSize + i] != 0 : oldFlag));
    }

    // The two-step load of the window gives the same.
    TConfig cfg2;
    TOutputStates states2;
    prefill(cfg2, states2, seed);
    FUZZ_CHECK(LoadConfigFile(path, cfg2) && LoadOutputStates(path, states2));
    FUZZ_CHECK(sameConfig(cfg, cfg2) && states == states2);

    // Saved, it is 238 bytes and loads back to the same record and flags.
    FUZZ_CHECK(SaveConfigFile(saved, cfg, states) && SaveOutputStates(saved, states));
    const QByteArray out = readBytes(saved);
    FUZZ_CHECK(out.size() == ConfigFileSize);
    FUZZ_CHECK(out.left(ConfigImageSize) == file.left(ConfigImageSize));
    TConfig back;
    TOutputStates statesBack;
    prefill(back, statesBack, quint8(~seed));
    FUZZ_CHECK(LoadConfigFile(saved, back, statesBack));
    FUZZ_CHECK(sameConfig(cfg, back) && states == statesBack);

    // Replacing the flags of the file as it came keeps its record bytes.
    TOutputStates flipped = states;
    for (TOutputState &s : flipped)
        s.State = !s.State;
    FUZZ_CHECK(SaveOutputStates(path, flipped));
    const QByteArray patched = readBytes(path);
    FUZZ_CHECK(patched.left(ConfigImageSize) == file.left(ConfigImageSize));
    TOutputStates flagsBack = states;
    FUZZ_CHECK(LoadOutputStates(path, flagsBack) && flagsBack == flipped);
    return 0;
}
