// Errors are values: every operation returns nothing or one failure whose text
// is what the user finally sees. No exceptions cross module boundaries.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace d2r {

// What kind of failure an error is, so that callers decide by it rather than
// by the text.
enum class ErrorKind {
    System,         // a system call failed
    Refused,        // the installer's own refusal of something it will not do
    Cancelled,      // the user answered no
    SourceChanged,  // the install source is no longer what was inspected
    DamagedState,   // the installer state file exists but does not read as one
    NoWritePermission,  // the player may not write the target: a start as administrator mends it
    Busy,           // another install works on the same target, or another copy runs
    Fault,          // an unexpected fault, caught at the action's boundary
};

struct Error {
    std::string text;
    // The operating system's error code when the failure came from a system
    // call (a Win32 error code); 0 for the installer's own refusals.
    unsigned long sysCode = 0;
    ErrorKind kind = ErrorKind::Refused;

    // True for "file not found" and "path not found" (Win32 codes 2 and 3):
    // the absence of a file, as opposed to a failure to read one.
    bool notFound() const { return sysCode == 2 || sysCode == 3; }
    // True for "file exists" and "already exists" (Win32 codes 80 and 183):
    // an exclusive creation found something in its place.
    bool alreadyExists() const { return sysCode == 80 || sysCode == 183; }
    // True for "access denied" (Win32 code 5): no permission, or a file the
    // system will not let go of (read-only, being deleted).
    bool accessDenied() const { return sysCode == 5; }
    // True for "sharing violation" (Win32 code 32): another program holds the
    // file open without sharing it.
    bool sharingViolation() const { return sysCode == 32; }
    // True for "a reparse point was encountered" (Win32 code 4395): a link,
    // junction or other reparse point where a plain file or folder must be.
    bool reparsePoint() const { return sysCode == 4395; }
};

inline Error makeError(std::string text, ErrorKind kind = ErrorKind::Refused) {
    return Error{std::move(text), 0, kind};
}

// Nothing, or one failure.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error e) : err_(std::move(e)) {}
    // Whether it holds a failure, and whether it holds none. No conversion to
    // bool: which way round it would read is a guess at every call site.
    bool failed() const { return err_.has_value(); }
    bool ok() const { return !failed(); }
    bool isOk() const { return ok(); }
    const Error& error() const { return *err_; }
    const std::string& text() const { return err_->text; }

private:
    std::optional<Error> err_;
};

// A value, or one failure.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T v) : val_(std::move(v)) {}
    Result(Error e) : err_(std::move(e)) {}
    bool isOk() const { return val_.has_value(); }
    const T& value() const& { return *val_; }
    T& value() & { return *val_; }
    T&& value() && { return std::move(*val_); }
    const Error& error() const { return *err_; }
    Status status() const { return isOk() ? Status() : Status(*err_); }

private:
    std::optional<T> val_;
    std::optional<Error> err_;
};

}  // namespace d2r
