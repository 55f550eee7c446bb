#include "movie/movie_record_stream.h"

#include "movie/read_exactly.h"

#include <algorithm>
#include <cstring>

#include <QIODevice>

namespace kinorell {

using movie_records::kHeaderSize;
using movie_records::kRecordHeaderSize;
using movie_records::RecordFault;

MovieRecordStream::MovieRecordStream(QIODevice& in, qint64 size, Count count, qint64 maxFileSize)
    : m_in(in)
    , m_size(std::max<qint64>(size, 0))
    , m_count(count)
    , m_maxFileSize(maxFileSize)
    , m_unread(m_size) {}

bool MovieRecordStream::fail(const QString& reason, bool device) {
    m_error = reason;
    m_failed = true;
    m_readFailed = device;
    return false;
}

bool MovieRecordStream::fill(qint64 bytes) {
    const qint64 have = buffered();
    if (have >= bytes) {
        return true;
    }
    // What is not taken yet moves to the front, so the buffer never holds more than one chunk
    // and a record header.
    if (m_at > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_at, static_cast<std::size_t>(have));
        m_buffer.resize(static_cast<qsizetype>(have));
        m_at = 0;
    }
    const qint64 step = std::min(kChunkSize, m_unread);
    m_buffer.resize(static_cast<qsizetype>(have + step));
    QString reason;
    if (!movie_reading::readExactly(m_in, m_buffer.data() + have, step, m_unread, &reason)) {
        m_buffer.resize(static_cast<qsizetype>(have));
        return fail(reason, true);
    }
    m_unread -= step;
    return true;
}

bool MovieRecordStream::readHeader() {
    const qint64 head = std::min(m_size, kHeaderSize);
    if (!fill(head)) {
        return false;
    }
    QString fault = movie_records::headerFault(m_buffer.constData() + m_at, m_size);
    if (fault.isEmpty() && m_count == Count::Counted) {
        fault = movie_records::countFault(
            movie_records::int32At(m_buffer.constData() + m_at + movie_records::kCountOffset),
            m_size, m_maxFileSize);
    }
    if (!fault.isEmpty()) {
        return fail(fault, false);
    }
    m_headerCount =
        movie_records::int32At(m_buffer.constData() + m_at + movie_records::kCountOffset);
    m_at += static_cast<qsizetype>(kHeaderSize);
    m_consumed = kHeaderSize;
    m_end = kHeaderSize;
    return true;
}

MovieRecordStream::Step MovieRecordStream::next() {
    if (m_failed) {
        return Step::Fault;
    }
    // The rest of the current record's data: what is buffered is dropped, the rest skipped.
    if (m_dataLeft > 0) {
        const qint64 dropped = std::min(buffered(), m_dataLeft);
        m_at += static_cast<qsizetype>(dropped);
        m_consumed += dropped;
        m_dataLeft -= dropped;
        if (m_dataLeft > 0) {
            const qint64 skipped = m_in.skip(m_dataLeft);
            if (skipped < 0) {
                fail(QStringLiteral("could not read the file: %1").arg(m_in.errorString()), true);
                return Step::Fault;
            }
            if (skipped != m_dataLeft) {
                fail(QStringLiteral("the file ended %1 bytes earlier than its size said")
                         .arg(m_unread - skipped),
                     true);
                return Step::Fault;
            }
            m_unread -= m_dataLeft;
            m_consumed += m_dataLeft;
            m_dataLeft = 0;
        }
        m_end = m_consumed;
    }
    const qint64 left = m_size - m_consumed;
    if (m_count == Count::Counted ? m_packet == m_headerCount : left == 0) {
        return Step::End;
    }
    if (left >= kRecordHeaderSize && !fill(kRecordHeaderSize)) {
        return Step::Fault;
    }
    const char* head = left >= kRecordHeaderSize ? m_buffer.constData() + m_at : nullptr;
    const std::int32_t packet = m_packet + 1;
    m_fault = movie_records::recordFault(left, head);
    if (head) {
        m_record = movie_records::recordHeaderAt(head);
    }
    if (m_fault != RecordFault::None) {
        fail(movie_records::recordFaultText(m_fault, packet, left, head), false);
        return Step::Fault;
    }
    if (m_consumed + kRecordHeaderSize + m_record.length > m_maxFileSize) {
        fail(movie_records::tooLargeText(m_maxFileSize), false);
        return Step::Fault;
    }
    m_packet = packet;
    m_recordStart = m_consumed;
    m_at += static_cast<qsizetype>(kRecordHeaderSize);
    m_consumed += kRecordHeaderSize;
    m_dataLeft = m_record.length;
    if (m_dataLeft == 0) {
        m_end = m_consumed;
    }
    return Step::Record;
}

QByteArrayView MovieRecordStream::readPiece() {
    if (m_failed || m_dataLeft == 0) {
        return {};
    }
    if (buffered() == 0 && !fill(1)) {
        return {};
    }
    const qint64 take = std::min(buffered(), m_dataLeft);
    const QByteArrayView piece(m_buffer.constData() + m_at, static_cast<qsizetype>(take));
    m_at += static_cast<qsizetype>(take);
    m_consumed += take;
    m_dataLeft -= take;
    if (m_dataLeft == 0) {
        m_end = m_consumed;
    }
    return piece;
}

} // namespace kinorell
