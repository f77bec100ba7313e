// The runner of a fuzz target built without libFuzzer: it replays the files given (folders are read whole) under
// the same limits, one input at a time, and aborts on the first finding. Usage: fuzz_<target> [-timeout=S]
// <file or folder>...

#include "fuzzsupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <unistd.h>

// The memory limit of every run: AddressSanitizer stops the process beyond it.
extern "C" const char *__asan_default_options() {
    return "hard_rss_limit_mb=2048:max_allocation_size_mb=2048:allocator_may_return_null=0";
}

namespace {

void timedOut(int) {
    static const char message[] = "FINDING: an input ran past the time limit\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    std::abort();
}

} // namespace

int main(int argc, char **argv) {
    unsigned timeoutSeconds = 10;
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.startsWith(QLatin1String("-timeout=")))
            timeoutSeconds = argument.mid(9).toUInt();
        else if (QFileInfo(argument).isDir()) {
            QDirIterator files(argument, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext())
                inputs << files.next();
        } else {
            inputs << argument;
        }
    }
    inputs.sort();
    std::signal(SIGALRM, timedOut);
    for (const QString &path : std::as_const(inputs)) {
        const QByteArray bytes = Fuzz::readFile(path);
        std::fprintf(stderr, "Running: %s (%lld bytes)\n", qPrintable(path), qlonglong(bytes.size()));
        alarm(timeoutSeconds);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        alarm(0);
    }
    std::fprintf(stderr, "Replayed %lld inputs without a finding.\n", qlonglong(inputs.size()));
    return 0;
}
