#include "movie/movie.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kinorell {
namespace {

using movie_records::int32At;
using movie_records::kRecordHeaderSize;

/// The smallest step the buffer grows by, so that a short movie does not reallocate per packet.
constexpr qsizetype kMinGrowth = 4096;

/// Room for `bytes` in `buffer`. QByteArray's own growth doubles, which for a movie of a gigabyte
/// would hold a second gigabyte for nothing. Growing by a sixteenth copies more often while the
/// buffer is small; large blocks are moved by the allocator's remapping rather than copied.
void growTo(QByteArray& buffer, qsizetype bytes, qsizetype ceiling, qsizetype divisor) {
    const qsizetype capacity = buffer.capacity();
    if (bytes <= capacity) {
        return;
    }
    const qsizetype step = std::max(capacity / divisor, kMinGrowth);
    const qsizetype wanted = capacity > std::numeric_limits<qsizetype>::max() - step
                                 ? bytes
                                 : std::max(bytes, capacity + step);
    buffer.reserve(std::max(bytes, std::min(wanted, ceiling)));
}

} // namespace

Movie::Movie(Movie&& other) noexcept
    : m_records(std::exchange(other.m_records, QByteArray()))
    , m_index(std::exchange(other.m_index, {}))
    , m_count(std::exchange(other.m_count, 0))
    , m_lastOffset(std::exchange(other.m_lastOffset, 0))
    , m_cursorIndex(std::exchange(other.m_cursorIndex, 0))
    , m_cursorOffset(std::exchange(other.m_cursorOffset, 0)) {}

Movie& Movie::operator=(Movie&& other) noexcept {
    if (this != &other) {
        m_records = std::exchange(other.m_records, QByteArray());
        m_index = std::exchange(other.m_index, {});
        m_count = std::exchange(other.m_count, 0);
        m_lastOffset = std::exchange(other.m_lastOffset, 0);
        m_cursorIndex = std::exchange(other.m_cursorIndex, 0);
        m_cursorOffset = std::exchange(other.m_cursorOffset, 0);
    }
    return *this;
}

MoviePacket Movie::packet(std::int32_t index) const {
    if (index < 1 || index > m_count) {
        return {};
    }
    const qsizetype offset = offsetOf(index);
    const char* record = m_records.constData() + offset;
    return {int32At(record + 4), QByteArrayView(record + kRecordHeaderSize, int32At(record))};
}

std::int32_t Movie::lastTime() const {
    if (m_count == 0) {
        return 0;
    }
    return int32At(m_records.constData() + m_lastOffset + 4);
}

qsizetype Movie::offsetOf(std::int32_t index) const {
    // Start from the indexed record at or before `index`, or from the remembered one when that is
    // nearer; then step over the records in between.
    const auto slot = static_cast<std::size_t>((index - 1) / kIndexStep);
    std::int32_t at = static_cast<std::int32_t>(slot) * kIndexStep + 1;
    qsizetype offset = m_index[slot];
    if (m_cursorIndex > at && m_cursorIndex <= index) {
        at = m_cursorIndex;
        offset = m_cursorOffset;
    }
    const char* data = m_records.constData();
    while (at < index) {
        offset += kRecordHeaderSize + int32At(data + offset);
        ++at;
    }
    m_cursorIndex = index;
    m_cursorOffset = offset;
    return offset;
}

void Movie::append(std::int32_t time, QByteArrayView data) {
    const qsizetype offset = m_records.size();
    const qsizetype length = data.size();
    growTo(m_records, offset + kRecordHeaderSize + length, std::numeric_limits<qsizetype>::max(),
           16);
    movie_records::appendRecord(m_records, time, data);
    noteRecord(offset);
}

void Movie::clear() {
    *this = Movie();
}

qint64 Movie::memoryUsed() const {
    return qint64{m_records.capacity()} +
           static_cast<qint64>(m_index.capacity() * sizeof(qsizetype));
}

void MovieRecordsBuilder::ensureCapacity(qsizetype bytes, qsizetype ceiling) {
    // Doubling, as the reader's ceiling is the size of the stream and the spare room is given
    // back by finish(): room not yet read into is address space, not memory in use.
    growTo(m_movie.m_records, bytes, ceiling, 1);
}

std::int32_t MovieRecordsBuilder::addWholeRecords(const char* bytes, qint64& offset, qint64 limit,
                                                  std::int32_t most) {
    // The count and the last offset are kept at hand and stored once: the loop is the whole
    // cost of a load beyond reading the file.
    std::int32_t count = m_movie.m_count;
    qint64 at = offset;
    qint64 last = m_movie.m_lastOffset + m_start;
    std::int32_t added = 0;
    while (added < most && at + kRecordHeaderSize <= limit) {
        const std::int32_t length = int32At(bytes + at);
        const qint64 end = at + kRecordHeaderSize + length;
        if (length < 0 || end > limit) {
            break;
        }
        if (count % Movie::kIndexStep == 0) {
            m_movie.m_index.push_back(static_cast<qsizetype>(at - m_start));
        }
        ++count;
        last = at;
        at = end;
        ++added;
    }
    m_movie.m_count = count;
    if (added > 0) {
        m_movie.m_lastOffset = static_cast<qsizetype>(last - m_start);
    }
    offset = at;
    return added;
}

void MovieRecordsBuilder::finish(qsizetype end) {
    QByteArray& records = m_movie.m_records;
    records.truncate(end);
    // Dropping the bytes at the front moves no data: the buffer starts further on.
    records.remove(0, m_start);
    // Giving spare room back copies the movie once it does not start at its allocation, so it is
    // done only where the room is worth it (a file with much after its last record).
    if (records.capacity() - records.size() >
        std::max<qsizetype>(records.size() / 16, kMinGrowth)) {
        records.squeeze();
    }
    m_movie.m_index.shrink_to_fit();
}

} // namespace kinorell
