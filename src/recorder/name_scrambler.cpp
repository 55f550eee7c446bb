#include "recorder/name_scrambler.h"

namespace kinorell {

QByteArray& ScrambleText(QByteArray& text, const ScrambleNameList& names) {
    for (std::size_t i = 1; i < names.size(); ++i) {
        const QByteArray& name = names[i];
        // An empty name would be "found" at the search position forever without the search moving
        // on; it names nobody, so it is skipped.
        if (name.isEmpty()) {
            continue;
        }
        const QByteArray blank = ReturnScramble(name.size());
        qsizetype at = text.indexOf(name);
        while (at >= 0) {
            // Same length in, same length out: the game's framing of the block stays valid.
            text.replace(at, blank.size(), blank);
            // The zero bytes just written cannot start the same name again unless the name is all
            // zero bytes, which the replacement leaves as it was; moving on by one byte makes sure
            // such a name cannot hold the search in place.
            at = text.indexOf(name, at + 1);
        }
    }
    return text;
}

QByteArray ReturnScramble(qsizetype length) {
    return length > 0 ? QByteArray(length, '\0') : QByteArray();
}

} // namespace kinorell
