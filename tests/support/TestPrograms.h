#pragma once
// Where tests find the programs of this build that they start as real
// processes. ONDREL_TEST_PROGRAMS names another build's bin folder instead:
// the thread-sanitizer check runs the thread-checked programs from test
// binaries that are not (a fork from a thread-checked test aborts in the
// sanitizer's runtime).
#include <QString>

#include <cstdlib>

namespace ondrel::test {

inline QString ProgramPath(const char* name)
{
    const char* dir = std::getenv("ONDREL_TEST_PROGRAMS");
    const QString folder = dir && *dir ? QString::fromLocal8Bit(dir) : QStringLiteral(ONDREL_BIN_DIR);
    return folder + '/' + QString::fromUtf8(name);
}

} // namespace ondrel::test
