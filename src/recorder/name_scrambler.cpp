#include "recorder/name_scrambler.h"

#include <cstring>

namespace kinorell {

QByteArray& ScrambleText(QByteArray& strText, const ScrambleNameList& names) {
    for (std::size_t i = 1; i < names.size(); ++i) {
        const QByteArray& name = names[i];
        // An empty name would be "found" at the search position forever without the search moving
        // on; it names nobody, so it is skipped.
        if (name.isEmpty()) {
            continue;
        }
        qsizetype at = strText.indexOf(name);
        while (at >= 0) {
            // Same length in, same length out: the game's framing of the block stays valid.
            std::memset(strText.data() + at, 0, std::size_t(name.size()));
            // The zero bytes just written cannot start the same name again unless the name is all
            // zero bytes, which the replacement leaves as it was; moving on by one byte makes sure
            // such a name cannot hold the search in place.
            at = strText.indexOf(name, at + 1);
        }
    }
    return strText;
}

QByteArray ReturnScramble(qsizetype lngLen) {
    return lngLen > 0 ? QByteArray(lngLen, '\0') : QByteArray();
}

} // namespace kinorell
