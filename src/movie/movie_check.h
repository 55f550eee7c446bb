#pragma once

// What `kinorell-movie verify` and the library's Verify find in a movie: the packets framed as the
// client reads them, the times, and the trailer of facts.

#include "movie/movie.h"
#include "movie/movie_facts.h"

#include <cstdint>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace kinorell {

struct MovieCheck {
    /// Odd but playable: a message that spans packets, an empty packet, a time that goes back,
    /// bytes after the records that are not a trailer.
    QStringList notes;
    /// What the client would misread, or a trailer that is not taken.
    QStringList problems;
};

/// Checks a movie fed to it packet by packet, each packet's bytes in as many pieces as they come,
/// so that a movie is checked as it is read and never needs to be in memory whole. The packets are
/// one stream of messages (each a 2-byte little-endian length and that many bytes), as the client
/// reads them: a message may span packets (older recorders kept each socket read as a packet),
/// but the stream must end where a message ends.
class MovieChecker {
public:
    /// The next packet begins, at `time` ms; its bytes follow through take().
    void startPacket(std::int32_t time);
    /// The next piece of the current packet's bytes.
    void take(QByteArrayView piece);
    /// The notes found so far, handed over: a movie of many odd packets has as many notes, which
    /// a reader may pass on as it goes rather than hold.
    [[nodiscard]] QStringList takeNotes();
    /// The check, once every packet has been fed, of the movie whose header and records take
    /// `recordBytes` of a file of `fileSize` bytes whose end says `trailer`: the notes not yet
    /// taken and every problem.
    [[nodiscard]] MovieCheck finish(qint64 recordBytes, qint64 fileSize,
                                    const MovieTrailer& trailer);

private:
    /// Notes the packet just fed, now that all its bytes are in.
    void endPacket();

    MovieCheck m_check;
    std::int32_t m_packet = 0; ///< the current packet, from 1; 0 before the first
    std::int32_t m_time = 0;
    std::int32_t m_previousTime = 0;
    qint64 m_packetAt = 0; ///< bytes of the current packet fed so far
    // The stream of messages, and where the open message began.
    qint64 m_bodyLeft = 0;
    qint64 m_bodyHad = 0;
    int m_lengthHave = 0;
    qint64 m_length = 0;
    std::int32_t m_openPacket = 0;
    qint64 m_openAt = 0;
    std::int32_t m_spanning = 0;
    std::int32_t m_firstSpanning = 0;
};

/// Checks `movie`, loaded from a file of `fileSize` bytes whose end says `trailer`, as
/// MovieChecker does.
[[nodiscard]] MovieCheck checkMovie(const Movie& movie, qint64 fileSize,
                                    const MovieTrailer& trailer);

} // namespace kinorell
