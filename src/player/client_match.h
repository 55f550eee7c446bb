#pragma once

#include "core/state.h"
#include "movie/movie_facts.h"

#include <optional>

#include <QByteArray>

namespace kinorell {

/// Whether a movie may be played into the attached client: a movie recorded with another client
/// build would be misread by this one, as the layout of many messages changed between builds.
/// Nothing when it may play (the movie names no build, this run has not identified the client's
/// build, or they are the same); otherwise the text the client is shown, naming both:
/// "This movie was recorded with the 7.60 client; this client is 7.40." A build without a version
/// text of its own is named by its number in Kinorell's table ("client build 3", "build 3").
[[nodiscard]] std::optional<QByteArray> otherClientText(const std::optional<MovieFacts>& facts,
                                                        const AttachedClient& client);

} // namespace kinorell
