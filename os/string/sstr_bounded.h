// The bounded copy and append shared by the narrow and wide string functions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ossstr {

enum class EBounded { Done, Failed, Truncated };

template <typename C>
size_t Nlen(const C* a_psz, size_t a_sizeMax) {
    size_t n = 0;
    while (n < a_sizeMax && a_psz[n]) ++n;
    return n;
}

// Copies at most a_sizeCount characters of the source. When they do not fit, the destination
// becomes empty, or with a_bTruncate holds what fits.
template <typename C>
EBounded Copy(C* a_pszDst, size_t a_sizeDst, const C* a_pszSrc, size_t a_sizeCount, bool a_bTruncate) {
    size_t length = Nlen(a_pszSrc, a_sizeCount < a_sizeDst ? a_sizeCount : a_sizeDst);
    if (length >= a_sizeDst) {
        if (!a_bTruncate) {
            a_pszDst[0] = 0;
            return EBounded::Failed;
        }
        length = a_sizeDst - 1;
        std::memmove(a_pszDst, a_pszSrc, length * sizeof(C));
        a_pszDst[length] = 0;
        return EBounded::Truncated;
    }
    std::memmove(a_pszDst, a_pszSrc, length * sizeof(C));
    a_pszDst[length] = 0;
    return EBounded::Done;
}

// Appends; on failure the whole destination becomes empty.
template <typename C>
EBounded Append(C* a_pszDst, size_t a_sizeDst, const C* a_pszSrc, size_t a_sizeCount, bool a_bTruncate) {
    size_t used = Nlen(a_pszDst, a_sizeDst);
    if (used >= a_sizeDst) {
        a_pszDst[0] = 0;
        return EBounded::Failed;
    }
    EBounded result = Copy(a_pszDst + used, a_sizeDst - used, a_pszSrc, a_sizeCount, a_bTruncate);
    if (result == EBounded::Failed) a_pszDst[0] = 0;
    return result;
}

// At most a_sizeCount characters, as a printf precision.
inline int Shown(const char* a_psz, size_t a_sizeCount) {
    size_t n = Nlen(a_psz, a_sizeCount);
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
}

}  // namespace ossstr
