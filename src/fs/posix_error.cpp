#include <cerrno>

#include "fs/error.h"

namespace halvaro::fs {

namespace {

ErrorKind kindOf(int code) {
    switch (code) {
        case 0:
            return ErrorKind::None;
        case ENOENT:
            return ErrorKind::NotFound;
        case EEXIST:
        case ENOTEMPTY:
            return ErrorKind::Exists;
        case EACCES:
        case EPERM:
        case EROFS:
            return ErrorKind::AccessDenied;
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::NoSpace;
        case ENOTDIR:
            return ErrorKind::NotAFolder;
        case EISDIR:
            return ErrorKind::IsAFolder;
        case ENAMETOOLONG:
            return ErrorKind::NameTooLong;
        // A file system answers EINVAL for a name it cannot hold (FAT: "?", ":", ...).
        case EINVAL:
        case EILSEQ:
            return ErrorKind::NameNotAllowed;
        case EOPNOTSUPP:
        case ENOSYS:
        case EXDEV:
            return ErrorKind::NotSupported;
        case EBUSY:
        case ETXTBSY:
        case EAGAIN:
            return ErrorKind::Busy;
        case ECANCELED:
            return ErrorKind::Cancelled;
        default:
            return ErrorKind::Other;
    }
}

int codeOf(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::None:
            return 0;
        case ErrorKind::NotFound:
            return ENOENT;
        case ErrorKind::Exists:
            return EEXIST;
        case ErrorKind::AccessDenied:
            return EACCES;
        case ErrorKind::NoSpace:
            return ENOSPC;
        case ErrorKind::NotAFolder:
            return ENOTDIR;
        case ErrorKind::IsAFolder:
            return EISDIR;
        case ErrorKind::NameTooLong:
            return ENAMETOOLONG;
        case ErrorKind::NameNotAllowed:
            return EINVAL;
        case ErrorKind::NotSupported:
            return EOPNOTSUPP;
        case ErrorKind::Busy:
            return EBUSY;
        case ErrorKind::Changed:
            return ESTALE;
        case ErrorKind::Cancelled:
            return ECANCELED;
        case ErrorKind::Other:
            return EIO;
    }
    return EIO;
}

}  // namespace

Error Error::fromNative(int nativeCode) {
    Error error;
    error.m_kind = kindOf(nativeCode);
    error.m_nativeCode = nativeCode;
    return error;
}

Error Error::of(ErrorKind kind) { return fromNative(codeOf(kind)); }

}  // namespace halvaro::fs
