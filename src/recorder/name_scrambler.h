#pragma once

#include "core/state.h"

#include <QByteArray>

namespace kinorell {

/// Overwrites, in `text` itself, every occurrence of each listed name (elements 1 onward of
/// `names`, in order) with ReturnScramble of the name's length. Comparison is byte-exact; empty
/// names are skipped. The block keeps its length. Returns `text`.
QByteArray& ScrambleText(QByteArray& text, const ScrambleNameList& names);

/// `length` zero bytes; empty when `length` is 0 or less.
[[nodiscard]] QByteArray ReturnScramble(qsizetype length);

} // namespace kinorell
