// Windows share modes between descriptors of the same file, for our own
// opens: what an open reads, writes and denies is marked with
// open-file-description locks on bytes far past any real data.
#pragma once

namespace osplat {

struct ShareClaim {
    bool reads = false;
    bool writes = false;
    bool deniesRead = false;
    bool deniesWrite = false;
};

// Checks that no other description of the file conflicts with a_claim and
// marks it on a_fd's description, both under a short guard; the marks go
// with the description when it is closed. a_bCanRead: a_fd was opened for
// reading. False with errno: EWOULDBLOCK for a sharing violation (marks
// already taken stay until the caller closes a_fd).
bool ClaimShare(int a_fd, bool a_bCanRead, const ShareClaim& a_claim);

}  // namespace osplat
