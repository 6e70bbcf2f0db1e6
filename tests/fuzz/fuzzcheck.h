#pragma once

// Shared by the fuzz targets. Each target is written once with
// QZM_FUZZ_TARGET and built two ways: as a libFuzzer executable (clang,
// QZM_LIBFUZZER defined) and into the replay test, which runs every file of
// the seed corpus through the same checks with the ordinary compiler.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace qzm::fuzz
{

using TargetFn = int (*)(const std::uint8_t *data, std::size_t size);

// name -> target, for the replay test.
inline std::map<std::string, TargetFn> &Targets()
{
    static std::map<std::string, TargetFn> targets;
    return targets;
}

struct Registrar {
    Registrar(const char *name, TargetFn fn) { Targets()[name] = fn; }
};

// A failed check: libFuzzer is told by the abort; the replay test catches
// the exception and reports the check as a test failure.
struct CheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void Fail(const char *file, int line, const char *what)
{
#ifdef QZM_LIBFUZZER
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
#else
    throw CheckFailed(std::string(file) + ':' + std::to_string(line) + ": fuzz check failed: " + what);
#endif
}

// Reads the input front to back; past the end every read gives 0.
class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : p(data), left(size) {}
    std::uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    std::uint16_t word() { return std::uint16_t(byte() << 8 | byte()); }
    QByteArray take(std::size_t n)
    {
        n = n < left ? n : left;
        QByteArray out(reinterpret_cast<const char *>(p), qsizetype(n));
        p += n;
        left -= n;
        return out;
    }
    QByteArray rest() { return take(left); }
    bool empty() const { return left == 0; }

private:
    const std::uint8_t *p;
    std::size_t left;
};

// A folder for files the loaders read, in memory where the system has one.
inline QString ScratchDir()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/qzm-fuzz-XXXXXX")
                                                                       : QDir::tempPath() + "/qzm-fuzz-XXXXXX");
    return dir.path();
}

} // namespace qzm::fuzz

#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::qzm::fuzz::Fail(__FILE__, __LINE__, #cond);                                                              \
    } while (false)

#ifdef QZM_LIBFUZZER
#define QZM_FUZZ_ENTRY(name)                                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)                                  \
    {                                                                                                                  \
        return fuzz_##name(data, size);                                                                                \
    }
#else
#define QZM_FUZZ_ENTRY(name) static const ::qzm::fuzz::Registrar fuzz_##name##Registrar(#name, &fuzz_##name);
#endif

// QZM_FUZZ_TARGET(codec) { ... } defines the target "codec".
#define QZM_FUZZ_TARGET(name)                                                                                          \
    static int fuzz_##name(const std::uint8_t *data, std::size_t size);                                                \
    QZM_FUZZ_ENTRY(name)                                                                                               \
    static int fuzz_##name(const std::uint8_t *data, std::size_t size)
