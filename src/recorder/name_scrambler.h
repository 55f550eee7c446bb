#pragma once

#include "core/state.h"

#include <QByteArray>

namespace kinorell {

/// Overwrites, in `strText` itself, every occurrence of each listed name (elements 1 onward of
/// `names`, in order) with as many zero bytes as the name is long. Comparison is byte-exact;
/// empty names are skipped. The block keeps its length. Returns `strText`.
QByteArray& ScrambleText(QByteArray& strText, const ScrambleNameList& names);

/// `lngLen` zero bytes; empty when `lngLen` is 0 or less.
[[nodiscard]] QByteArray ReturnScramble(qsizetype lngLen);

} // namespace kinorell
