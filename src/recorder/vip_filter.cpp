#include "recorder/vip_filter.h"

#include <vector>

namespace kinorell {

namespace {

constexpr unsigned char kVipEntry = 0xD2;
constexpr unsigned char kSkillsMessage = 0xA1;
// The list is never looked for in the first 400 bytes: the map description fills them.
constexpr qsizetype kSearchStart = 400;
// An entry is its id byte, 4 bytes of player id, a 2-byte name length, the name and a status byte.
constexpr qsizetype kEntryOverhead = 8;
constexpr int kLongestName = 30;

unsigned char byteAt(const QByteArray& a, qsizetype i) {
    return static_cast<unsigned char>(a[i]);
}

// The length field of the block's first message.
qsizetype firstMessageLength(const QByteArray& a) {
    return byteAt(a, 0) + 256 * byteAt(a, 1);
}

// The size of the well-formed VIP entry at `p` that ends at or before `end`, or 0 if there is none:
// id 0xD2, 4 bytes, a name length of 1 to 30 (both bytes), that many printable bytes, and a status
// byte of 0, 1 or 2.
qsizetype wellFormedEntryAt(const QByteArray& a, qsizetype p, qsizetype end) {
    if (end - p < kEntryOverhead + 1 || byteAt(a, p) != kVipEntry) {
        return 0;
    }
    const int n = byteAt(a, p + 5) + 256 * byteAt(a, p + 6);
    if (n < 1 || n > kLongestName || p + kEntryOverhead + n > end) {
        return 0;
    }
    for (qsizetype i = p + 7; i < p + 7 + n; ++i) {
        const unsigned char c = byteAt(a, i);
        if (c < 0x20 || c > 0x7E) {
            return 0;
        }
    }
    if (byteAt(a, p + 7 + n) > 2) {
        return 0;
    }
    return kEntryOverhead + n;
}

// Finds where the VIP list starts: the first 0xD2 at offset 400 or later that either has the skills
// message's id 0xA1 eight bytes before it, or starts a run of well-formed entries ending exactly
// where the block's first message ends. Servers of the 7.6 era put other messages between the
// skills message and the list, so the anchor alone misses the list there; the list does, however,
// close the message. Returns -1 when there is no list.
qsizetype findListStart(const QByteArray& a) {
    const qsizetype messageEnd = 2 + firstMessageLength(a);
    const bool messageEndsInBlock = messageEnd <= a.size();
    // Entry starts already walked without reaching the end of the message: a later walk that meets
    // one fails as well, which keeps a block full of entry-like bytes from costing quadratic time.
    std::vector<bool> knownBad;
    std::vector<qsizetype> walked;
    auto runEndsMessage = [&](qsizetype q) {
        if (knownBad.empty()) {
            knownBad.resize(std::size_t(a.size()), false);
        }
        walked.clear();
        bool ok = false;
        while (q < messageEnd && !knownBad[std::size_t(q)]) {
            const qsizetype size = wellFormedEntryAt(a, q, messageEnd);
            if (size == 0) {
                break;
            }
            walked.push_back(q);
            q += size;
            ok = q == messageEnd;
        }
        if (!ok) {
            for (const qsizetype w : walked) {
                knownBad[std::size_t(w)] = true;
            }
        }
        return ok;
    };
    for (qsizetype p = a.indexOf(char(kVipEntry), kSearchStart); p >= 0;
         p = a.indexOf(char(kVipEntry), p + 1)) {
        if (byteAt(a, p - 8) == kSkillsMessage) {
            return p;
        }
        if (messageEndsInBlock && p < messageEnd && runEndsMessage(p)) {
            return p;
        }
    }
    return -1;
}

} // namespace

QByteArray& BlockVIP(QByteArray& a) {
    if (a.size() <= kSearchStart) {
        return a;
    }
    const qsizetype p = findListStart(a);
    if (p < 0) {
        return a;
    }
    while (p < a.size() && byteAt(a, p) == kVipEntry) {
        // An entry cut off by the end of the block (a list split between two blocks, or stray bytes
        // that only look like an entry) is left alone, and so is one reaching past the end of the
        // first message: taking it out would cut into the next message and wrap the length field.
        if (p + 5 >= a.size()) {
            break;
        }
        const qsizetype entrySize = byteAt(a, p + 5) + kEntryOverhead;
        const qsizetype length = firstMessageLength(a);
        if (p + entrySize > a.size() || p + entrySize > 2 + length) {
            break;
        }
        const qsizetype newLength = length - entrySize;
        a[0] = static_cast<char>(newLength & 0xFF);
        a[1] = static_cast<char>((newLength >> 8) & 0xFF);
        a.remove(p, entrySize);
    }
    return a;
}

} // namespace kinorell
