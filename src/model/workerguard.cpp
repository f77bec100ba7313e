#include "workerguard.h"

#include <QUnhandledException>

#include <new>

namespace WorkerGuard {

namespace {

// Work spread over the pool passes an exception on as QUnhandledException, which may itself have been passed on
// again: the innermost exception is the one that happened.
std::exception_ptr innermost(std::exception_ptr failure) {
    for (int depth = 0; failure && depth < 16; ++depth) {
        try {
            std::rethrow_exception(failure);
        } catch (const QUnhandledException &wrapped) {
            if (!wrapped.exception())
                return failure;
            failure = wrapped.exception();
        } catch (...) {
            return failure;
        }
    }
    return failure;
}

} // namespace

bool isAllocationFailure(std::exception_ptr failure) {
    failure = innermost(failure);
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return true;
    } catch (...) {
        return false;
    }
}

QString failureText(std::exception_ptr failure, const QString &fallback) {
    failure = innermost(failure);
    if (!failure)
        return fallback;
    try {
        std::rethrow_exception(failure);
    } catch (const QUnhandledException &) {
        return fallback;
    } catch (const std::exception &exception) {
        const QString text = QString::fromUtf8(exception.what());
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        return fallback;
    }
}

} // namespace WorkerGuard
