#pragma once

#include <QString>

#include <exception>
#include <type_traits>
#include <utility>

// The one place where a task on the thread pool turns an exception into its own failure result. Every task body
// runs through WorkerGuard::run or through a JobRunner (jobrunner.h), whose results are made the same way: an exception
// never leaves a task, so it can neither end the program on a pool thread nor come back to the GUI thread through a
// future. An allocation failure is one like any other, also when the thread pool passed it on wrapped (as
// QUnhandledException) from work spread over its threads: the caller reports the failure, and what it holds (the open
// project) stays as it was.
namespace WorkerGuard {

// The message for an exception: the text of the standard exception it is or wraps ("std::bad_alloc" for an
// allocation failure), else `fallback`.
QString failureText(std::exception_ptr failure, const QString &fallback);

// Whether the exception is (or wraps) an allocation failure.
bool isAllocationFailure(std::exception_ptr failure);

// The task's result, or failed(message) when the body raises; a failure result that itself cannot be made (memory
// is short) is the result type's default.
template <typename Work, typename Failed>
auto run(Work &&work, const QString &fallback, Failed &&failed) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    std::exception_ptr failure;
    try {
        return std::forward<Work>(work)();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        return std::forward<Failed>(failed)(failureText(failure, fallback));
    } catch (...) {
    }
    if constexpr (!std::is_void_v<Result>)
        return Result();
}

// The failure handler of a task whose result gives its reason in one text member: a default result with that member
// set to the message.
template <typename Result> auto failedWith(QString Result::*reason) {
    return [reason](const QString &message) {
        Result result;
        result.*reason = message;
        return result;
    };
}

} // namespace WorkerGuard
