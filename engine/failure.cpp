// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Keldra Project Team
// The failure report and the one table that turns the operating system's error
// numbers into the program's run-time error codes.
#include "engine/failure.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

namespace keldra {
namespace {

// ---------------------------------------------------------------------------
// The error table
// ---------------------------------------------------------------------------

struct ErrorMapping {
  int os_error;
  int code;
};

// Each errno the program can meet, with the run-time code of the PC's file error
// it corresponds to. ENOENT is not here: it needs the name (see ErrorCodeFor).
// Codes below 100 are the PC's own error numbers, 101 is the short write, and
// 150 + n is critical error n (0 write-protect, 2 not ready, 7 unknown media,
// 10 write fault, 12 general failure). A value may appear twice where two errno
// names share a number (EAGAIN and EWOULDBLOCK, ENOTSUP and EOPNOTSUPP).
constexpr ErrorMapping kErrorTable[] = {
    // A folder on the way is missing or the name cannot name anything.
    {ENOTDIR, error_code::kPathNotFound},
    {ENAMETOOLONG, error_code::kPathNotFound},
    {ELOOP, error_code::kPathNotFound},
    // No handle left, in the process or in the whole system.
    {EMFILE, error_code::kTooManyOpenFiles},
    {ENFILE, error_code::kTooManyOpenFiles},
    // The name exists but may not be used this way. EEXIST and EBUSY are refusals
    // of a name that is there, as the PC refuses to create over a folder.
    {EACCES, error_code::kAccessDenied},
    {EPERM, error_code::kAccessDenied},
    {EISDIR, error_code::kAccessDenied},
    {ETXTBSY, error_code::kAccessDenied},
    {EEXIST, error_code::kAccessDenied},
    {EBUSY, error_code::kAccessDenied},
    // The handle itself is gone, or a network file system forgot it.
    {EBADF, error_code::kInvalidHandle},
    {ESTALE, error_code::kInvalidHandle},
    {ENOMEM, error_code::kNotEnoughMemory},
    // The operation or its mode is not supported on this file.
    {EINVAL, error_code::kInvalidAccess},
    {ENOTSUP, error_code::kInvalidAccess},
    {EOPNOTSUPP, error_code::kInvalidAccess},
    // The disk is full: the write stored fewer bytes than asked.
    {ENOSPC, error_code::kDiskWriteError},
    {EDQUOT, error_code::kDiskWriteError},
    {EFBIG, error_code::kDiskWriteError},
    // Critical errors.
    {EROFS, error_code::kWriteProtected},
    {ENXIO, error_code::kDriveNotReady},
    {ENODEV, error_code::kDriveNotReady},
#ifdef ENOMEDIUM  // Linux's: no medium in the drive
    {ENOMEDIUM, error_code::kDriveNotReady},
#endif
    // No file is opened non-blocking, so EAGAIN comes only from a device or pipe
    // that has nothing ready.
    {EAGAIN, error_code::kDriveNotReady},
    {EWOULDBLOCK, error_code::kDriveNotReady},
    // A network file system whose server cannot be reached is a drive not ready.
    {ETIMEDOUT, error_code::kDriveNotReady},
    {EHOSTDOWN, error_code::kDriveNotReady},
    {EHOSTUNREACH, error_code::kDriveNotReady},
    {ENETDOWN, error_code::kDriveNotReady},
    {ENETUNREACH, error_code::kDriveNotReady},
#ifdef EMEDIUMTYPE  // Linux's: a medium of a kind the drive cannot read
    {EMEDIUMTYPE, error_code::kUnknownMediaType},
#endif
    // A write into a pipe or socket whose reader has gone.
    {EPIPE, error_code::kDeviceFault},
    {EIO, error_code::kGeneralFailure},
};

// Anything the table does not name, and an errno of 0 (which would otherwise end
// the program with the status of success).
constexpr int kUnlistedErrorCode = error_code::kGeneralFailure;

// True when the folder that `path` names its file in exists: the part before the
// last '/', or the current folder for a bare name.
bool FolderOfPathExists(const char* path) {
  std::size_t length = std::strlen(path);
  while (length > 1 && path[length - 1] == '/') --length;  // "a/b/" names b in a
  std::size_t folder_length = length;
  while (folder_length > 0 && path[folder_length - 1] != '/') --folder_length;
  if (folder_length == 0) return true;  // a bare name lives in the current folder
  while (folder_length > 1 && path[folder_length - 1] == '/') --folder_length;

  char folder[PATH_MAX];
  if (folder_length >= sizeof folder) return false;
  std::memcpy(folder, path, folder_length);
  folder[folder_length] = '\0';
  struct stat status;
  return stat(folder, &status) == 0 && S_ISDIR(status.st_mode);
}

// ---------------------------------------------------------------------------
// The report
// ---------------------------------------------------------------------------

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* AppendText(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

char* AppendHex4(char* out, unsigned value) {
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0xF];
  return out;
}

}  // namespace

int ErrorCodeFor(int os_error, const char* path) {
  const int saved_errno = errno;  // stat must not change what the caller sees
  int code = kUnlistedErrorCode;
  if (os_error == ENOENT) {
    code = (path == nullptr || FolderOfPathExists(path)) ? error_code::kFileNotFound
                                                         : error_code::kPathNotFound;
  } else {
    for (const ErrorMapping& mapping : kErrorTable) {
      if (mapping.os_error == os_error) {
        code = mapping.code;
        break;
      }
    }
  }
  errno = saved_errno;
  return code;
}

int FormatFailureReport(int code, FailSite site, unsigned line, char* out) {
  const unsigned number = static_cast<unsigned>(code) % 1000;
  char* end = AppendText(out, "Runtime error ");
  *end++ = static_cast<char>('0' + number / 100);
  *end++ = static_cast<char>('0' + number / 10 % 10);
  *end++ = static_cast<char>('0' + number % 10);
  end = AppendText(end, " at ");
  end = AppendHex4(end, static_cast<unsigned>(site));
  *end++ = ':';
  end = AppendHex4(end, line);
  end = AppendText(end, ".\r\n");
  return static_cast<int>(end - out);
}

}  // namespace keldra
